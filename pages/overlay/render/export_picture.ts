// The saved picture: the box of the frozen image at its own resolution with the records painted over it.
import type { Rect } from "../geometry";
import type { Annotation } from "../annotate/model";
import { exportFrame } from "./shape_geometry";
import { NO_SURFACE } from "../../shared/canvas_backing";
import { makeSurface, type MakeSurface, type Picture, type Surface2D } from "./drawing_surface";
import { EffectCache, type FilterSources } from "./effect_cache";
import { paintAnnotations } from "./paint";
import { encodePng } from "../../shared/png_file";

export interface ExportOptions {
  /** The capture's cache; without one, copies are made for this export alone. */
  sources?: FilterSources;
  makeSurface?: MakeSurface;
}

/** Exactly box.w × box.h pixels of the frozen image at its own resolution, with the records on top. */
export function exportRegion(image: Picture, records: readonly Annotation[], box: Rect, options: ExportOptions = {}): HTMLCanvasElement | OffscreenCanvas {
  const make = options.makeSurface ?? makeSurface;
  const frame = exportFrame(box);
  const drawing = frame && make(frame.w, frame.h);
  if (!frame || !drawing) throw new Error(NO_SURFACE);
  const { ctx } = drawing;
  ctx.setTransform(1, 0, 0, 1, frame.shift.x, frame.shift.y);
  ctx.imageSmoothingEnabled = false;
  ctx.drawImage(image, 0, 0);
  if (records.length > 0) {
    const sources = options.sources ?? new EffectCache(image, { makeSurface: make });
    paintAnnotations(ctx, records, sources);
  }
  return drawing.canvas;
}

export type PictureEncoding = "png" | "rgba";

/** A picture as the body of a binary command, with the headers that say how to read it. */
export interface PictureBody {
  bytes: ArrayBuffer;
  headers: Record<string, string>;
}

/** Raw pixels carry their size here, "width,height"; a body without it is a PNG file. */
export const RGBA_SIZE_HEADER = "x-rgba-size";

/** With this header ("width,height") and no bytes, the picture is that box of the frozen capture, which the core holds. */
export const FROZEN_SIZE_HEADER = "x-frozen-size";

/**
 * A copy of the frozen image alone, with nothing drawn on it, need not travel: the core crops its own capture.
 * Null when the box reaches outside the image, where an export would be transparent.
 */
export function frozenPictureBody(box: Rect, image: { width: number; height: number }): PictureBody | null {
  const frame = exportFrame(box);
  if (!frame) return null;
  const x = -frame.shift.x;
  const y = -frame.shift.y;
  if (x < 0 || y < 0 || x + frame.w > image.width || y + frame.h > image.height) return null;
  return { bytes: new ArrayBuffer(0), headers: { [FROZEN_SIZE_HEADER]: `${frame.w},${frame.h}` } };
}

/** At 4K the canvas's PNG encoder takes most of a second; handing over the pixels and letting the core encode is far quicker. */
export async function pictureBody(canvas: HTMLCanvasElement | OffscreenCanvas, encoding: PictureEncoding): Promise<PictureBody> {
  if (encoding === "png") return { bytes: await encodePng(canvas), headers: {} };
  const ctx = canvas.getContext("2d") as Surface2D | null;
  if (!ctx) throw new Error(NO_SURFACE);
  const { width, height } = canvas;
  const bytes = ctx.getImageData(0, 0, width, height).data.buffer as ArrayBuffer;
  return { bytes, headers: { [RGBA_SIZE_HEADER]: `${width},${height}` } };
}
