// One painting routine for the overlay and the export, so the saved picture is what the user saw.
import type { Point, Rect, Size } from "../geometry";
import type { Annotation, TextRecord } from "../annotate/model";
import { boundingBox } from "../annotate/hit_test";
import { font, type Palette } from "../../shared/look";
import type { ExportCommand } from "../actions/toolbar_layout";
import {
  arrowHead,
  arrowShaft,
  blurPadding,
  blurRadius,
  boxIndicator,
  downscaleSizes,
  exportFrame,
  halvingSizes,
  mosaicGrid,
  paddingBands,
  spanOf,
  textIndicator,
  textLines,
} from "./arrow_geometry";

export const NO_SURFACE = "캔버스를 만들지 못했습니다";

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

export interface FilterSources {
  unannotated: Picture;
  /** Null where no copy can be made; the stroke then paints nothing. */
  mosaic(width: number): Picture | null;
  blur(width: number): Picture | null;
}

const PROBE = 16;

/** Assigning an unsupported filter is silently ignored, so only the pixels tell. */
export function blurSupported(ctx: Surface2D): boolean {
  try {
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, PROBE, PROBE);
    ctx.filter = "blur(2px)";
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, PROBE / 2, PROBE);
    ctx.filter = "none";
    const pixels = ctx.getImageData(0, 0, PROBE, PROBE).data;
    ctx.clearRect(0, 0, PROBE, PROBE);
    ctx.restore();
    // Alpha just right of the edge stays 0 unless the edge was blurred.
    return pixels[((PROBE / 2) * PROBE + PROBE / 2 + 1) * 4 + 3] > 0;
  } catch {
    ctx.restore();
    return false;
  }
}

export interface EffectCacheOptions {
  makeSurface?: MakeSurface;
  /** Forces the Gaussian filter on or off instead of probing the engine. */
  filterBlur?: boolean;
}

/** The filter sources of one capture; drop the cache with the capture. */
export class EffectCache implements FilterSources {
  private readonly mosaics = new Map<number, Picture | null>();
  private readonly blurs = new Map<number, Picture | null>();
  private readonly make: MakeSurface;
  private filterBlur: boolean | undefined;
  private readonly size: Size;

  constructor(
    readonly unannotated: Picture,
    options: EffectCacheOptions = {},
  ) {
    this.make = options.makeSurface ?? makeSurface;
    this.filterBlur = options.filterBlur;
    this.size = { w: unannotated.width, h: unannotated.height };
  }

  mosaic(width: number): Picture | null {
    if (!this.mosaics.has(width)) this.mosaics.set(width, this.makeMosaic(width));
    return this.mosaics.get(width)!;
  }

  blur(width: number): Picture | null {
    if (!this.blurs.has(width)) this.blurs.set(width, this.makeBlur(width));
    return this.blurs.get(width)!;
  }

  /** Gives the copies' memory back at once rather than whenever the collector runs. */
  dispose(): void {
    for (const copies of [this.mosaics, this.blurs]) {
      for (const copy of copies.values()) {
        if (!copy) continue;
        copy.width = 0;
        copy.height = 0;
      }
      copies.clear();
    }
  }

  private makeMosaic(width: number): Picture | null {
    const { w, h } = this.size;
    const grid = mosaicGrid(this.size, width);
    const out = this.make(w, h);
    if (!out) return null;
    let small: Picture = this.unannotated;
    for (const step of downscaleSizes(this.size, { w: grid.cols, h: grid.rows })) {
      const next = this.make(step.w, step.h);
      if (!next) return null;
      draw(next.ctx, small, step);
      small = next.canvas;
    }
    out.ctx.imageSmoothingEnabled = false;
    out.ctx.drawImage(small, 0, 0, w, h);
    return out.canvas;
  }

  private makeBlur(width: number): Picture | null {
    const { w, h } = this.size;
    const radius = blurRadius(width);
    const p = blurPadding(width);
    const padded = { w: w + 2 * p, h: h + 2 * p };
    const source = this.make(padded.w, padded.h);
    const blurred = this.make(padded.w, padded.h);
    const out = this.make(w, h);
    if (!source || !blurred || !out) return null;
    // Stretching one row or column must not blend in its neighbours.
    source.ctx.imageSmoothingEnabled = false;
    for (const { from, to } of paddingBands(this.size, p)) {
      source.ctx.drawImage(this.unannotated, from.x, from.y, from.w, from.h, to.x, to.y, to.w, to.h);
    }
    this.filterBlur ??= blurSupported(blurred.ctx);
    if (this.filterBlur) {
      blurred.ctx.filter = `blur(${radius}px)`;
      blurred.ctx.drawImage(source.canvas, 0, 0);
      blurred.ctx.filter = "none";
    } else if (!this.halve(source.canvas, blurred, padded, radius)) {
      return null;
    }
    out.ctx.drawImage(blurred.canvas, p, p, w, h, 0, 0, w, h);
    return out.canvas;
  }

  private halve(source: Picture, target: Drawing, padded: Size, radius: number): boolean {
    const sizes = halvingSizes(padded, radius);
    const steps: Drawing[] = [];
    let current: Picture = source;
    for (const s of sizes) {
      const step = this.make(s.w, s.h);
      if (!step) return false;
      draw(step.ctx, current, s);
      steps.push(step);
      current = step.canvas;
    }
    for (let i = steps.length - 2; i >= 0; i--) {
      draw(steps[i].ctx, current, sizes[i]);
      current = steps[i].canvas;
    }
    draw(target.ctx, current, padded);
    return true;
  }
}

function draw(ctx: Surface2D, from: Picture, to: Size): void {
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.clearRect(0, 0, to.w, to.h);
  ctx.drawImage(from, 0, 0, to.w, to.h);
}

function trace(ctx: Surface2D, points: readonly Point[]): void {
  ctx.beginPath();
  ctx.moveTo(points[0].x, points[0].y);
  for (const p of points.slice(1)) ctx.lineTo(p.x, p.y);
}

/** A pen stroke in the current paint: a disc for one point, an open path for more. */
function brush(ctx: Surface2D, points: readonly Point[], width: number): void {
  if (points.length === 0) return;
  if (points.length === 1) {
    ctx.beginPath();
    ctx.arc(points[0].x, points[0].y, width / 2, 0, 2 * Math.PI);
    ctx.fill();
    return;
  }
  trace(ctx, points);
  ctx.stroke();
}

function fillSpan(ctx: Surface2D, points: readonly Point[]): void {
  const r = spanOf(points[0], points[points.length - 1]);
  ctx.beginPath();
  ctx.rect(r.x, r.y, r.w, r.h);
  ctx.fill();
}

/** Image patterns start at the image origin, so every stroke shows the pixels lying under it. */
function usePicture(ctx: Surface2D, picture: Picture | null): boolean {
  const pattern = picture ? ctx.createPattern(picture, "no-repeat") : null;
  if (!pattern) return false;
  ctx.strokeStyle = pattern;
  ctx.fillStyle = pattern;
  return true;
}

function paintArrow(ctx: Surface2D, points: readonly Point[], width: number): void {
  if (points.length < 2) return;
  const shaft = arrowShaft(points, width);
  const end = shaft[shaft.length - 1];
  const before = shaft[shaft.length - 2];
  // A segment without a shaft would otherwise leave a round cap poking out of the head.
  const path = end.x === before.x && end.y === before.y ? shaft.slice(0, -1) : shaft;
  if (path.length >= 2) {
    trace(ctx, path);
    ctx.stroke();
  }
  const head = arrowHead(points[points.length - 2], points[points.length - 1], width);
  ctx.beginPath();
  ctx.moveTo(head.tip.x, head.tip.y);
  ctx.lineTo(head.corners[0].x, head.corners[0].y);
  ctx.lineTo(head.corners[1].x, head.corners[1].y);
  ctx.closePath();
  ctx.fill();
}

function paintText(ctx: Surface2D, text: TextRecord): void {
  ctx.translate(text.at.x, text.at.y);
  ctx.rotate(text.angle);
  ctx.font = font(text.size);
  ctx.textBaseline = "top";
  for (const line of textLines(text.text, text.size)) ctx.fillText(line.text, 0, line.y);
}

function paintBody(ctx: Surface2D, record: Annotation, sources: FilterSources): void {
  const width = record.style.width;
  switch (record.kind) {
    case "rect": {
      const r = spanOf(record.a, record.b);
      ctx.beginPath();
      ctx.rect(r.x, r.y, r.w, r.h);
      ctx.stroke();
      return;
    }
    case "ellipse": {
      const r = spanOf(record.a, record.b);
      ctx.beginPath();
      ctx.ellipse(r.x + r.w / 2, r.y + r.h / 2, r.w / 2, r.h / 2, 0, 0, 2 * Math.PI);
      ctx.stroke();
      return;
    }
    case "line":
      if (record.points.length === 0) return;
      trace(ctx, record.points);
      ctx.stroke();
      return;
    case "arrow":
      paintArrow(ctx, record.points, width);
      return;
    case "pen":
      brush(ctx, record.points, width);
      return;
    case "eraser":
      if (usePicture(ctx, sources.unannotated)) brush(ctx, record.points, width);
      return;
    case "marker":
    case "mosaic":
    case "blur":
      if (record.kind === "marker") {
        ctx.globalAlpha *= 0.4;
        ctx.lineCap = "butt";
      } else if (!usePicture(ctx, record.kind === "mosaic" ? sources.mosaic(width) : sources.blur(width))) {
        return;
      }
      if (record.fill && record.points.length > 0) fillSpan(ctx, record.points);
      else brush(ctx, record.points, width);
      return;
    case "text":
      paintText(ctx, record);
      return;
  }
}

/** Paints one record in image pixels without leaking its settings to the next. */
export function paintRecord(ctx: Surface2D, record: Annotation, sources: FilterSources): void {
  ctx.save();
  try {
    ctx.strokeStyle = record.style.color;
    ctx.fillStyle = record.style.color;
    ctx.lineWidth = record.style.width;
    ctx.lineJoin = "round";
    ctx.lineCap = "round";
    paintBody(ctx, record, sources);
  } finally {
    ctx.restore();
  }
}

export interface PaintOptions {
  /** Image pixels; the overlay clips to the selection box, the export to nothing. */
  clip?: Rect;
}

/** The caller sets the transform from image pixels to the surface's pixels. */
export function paintAnnotations(ctx: Surface2D, records: readonly Annotation[], sources: FilterSources, options: PaintOptions = {}): void {
  ctx.save();
  try {
    if (options.clip) {
      ctx.beginPath();
      ctx.rect(options.clip.x, options.clip.y, options.clip.w, options.clip.h);
      ctx.clip();
    }
    for (const record of records) paintRecord(ctx, record, sources);
  } finally {
    ctx.restore();
  }
}

const DASH = [4, 3];
const HANDLE_RADIUS = 4;

/** Drawn in view pixels, after the selection outline and only while no tool is active. */
export function paintSelectionIndicator(ctx: Surface2D, record: Annotation, scale: number, look: Pick<Palette, "primary" | "background">): void {
  ctx.save();
  try {
    ctx.strokeStyle = look.primary;
    ctx.fillStyle = look.background;
    ctx.lineWidth = 1;
    ctx.setLineDash(DASH);
    if (record.kind !== "text") {
      const r = boxIndicator(boundingBox(record), scale);
      ctx.strokeRect(r.x, r.y, r.w, r.h);
      return;
    }
    const ind = textIndicator(record, scale);
    trace(ctx, ind.corners);
    ctx.closePath();
    ctx.moveTo(ind.topMiddle.x, ind.topMiddle.y);
    ctx.lineTo(ind.handle.x, ind.handle.y);
    ctx.stroke();
    ctx.setLineDash([]);
    for (const { fill, outline } of ind.squares) {
      ctx.fillRect(fill.x, fill.y, fill.w, fill.h);
      ctx.strokeRect(outline.x, outline.y, outline.w, outline.h);
    }
    ctx.beginPath();
    ctx.arc(ind.handle.x, ind.handle.y, HANDLE_RADIUS, 0, 2 * Math.PI);
    ctx.fill();
    ctx.stroke();
  } finally {
    ctx.restore();
  }
}

export type PictureCommand = ExportCommand | "ocr_image" | "scan_qr";

/** Recognition reads the capture itself, never what was drawn over it. */
export function recordsForExport(command: PictureCommand, records: readonly Annotation[]): readonly Annotation[] {
  return command === "ocr_image" || command === "scan_qr" ? [] : records;
}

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

/** PNG file bytes; the page wrapper sends ArrayBuffers only. */
export async function encodePng(canvas: HTMLCanvasElement | OffscreenCanvas): Promise<ArrayBuffer> {
  const blob =
    "convertToBlob" in canvas
      ? await canvas.convertToBlob({ type: "image/png" })
      : await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error(NO_SURFACE);
  return blob.arrayBuffer();
}
