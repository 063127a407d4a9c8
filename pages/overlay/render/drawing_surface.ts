// The 2D surfaces painting draws on: the page's canvases, offscreen canvases and test fakes alike.

/** What painting needs of a 2D context; both canvas kinds and test fakes provide it. */
export type Surface2D = Pick<
  CanvasRenderingContext2D,
  | "save"
  | "restore"
  | "beginPath"
  | "moveTo"
  | "lineTo"
  | "closePath"
  | "arc"
  | "ellipse"
  | "rect"
  | "stroke"
  | "fill"
  | "fillRect"
  | "strokeRect"
  | "clearRect"
  | "clip"
  | "translate"
  | "rotate"
  | "setTransform"
  | "drawImage"
  | "createPattern"
  | "fillText"
  | "setLineDash"
  | "getImageData"
  | "strokeStyle"
  | "fillStyle"
  | "lineWidth"
  | "lineJoin"
  | "lineCap"
  | "globalAlpha"
  | "font"
  | "textBaseline"
  | "imageSmoothingEnabled"
  | "imageSmoothingQuality"
  | "filter"
>;

export type Picture = CanvasImageSource & { width: number; height: number };

export interface Drawing {
  canvas: HTMLCanvasElement | OffscreenCanvas;
  ctx: Surface2D;
}

/** Null when the engine refuses a surface of that size. */
export type MakeSurface = (w: number, h: number) => Drawing | null;

export const makeSurface: MakeSurface = (w, h) => {
  try {
    const canvas = typeof OffscreenCanvas !== "undefined" ? new OffscreenCanvas(w, h) : Object.assign(document.createElement("canvas"), { width: w, height: h });
    const ctx = canvas.getContext("2d") as Surface2D | null;
    return ctx ? { canvas, ctx } : null;
  } catch {
    return null;
  }
};
