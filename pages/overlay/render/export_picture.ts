// The saved picture: the box of the frozen image at its own resolution with the records painted over it.
import type { Rect } from "../geometry";
import type { Annotation } from "../annotate/model";
import { exportFrame } from "./shape_geometry";
import { NO_SURFACE, makeSurface, type MakeSurface, type Picture } from "./drawing_surface";
import { EffectCache, type FilterSources } from "./effect_cache";
import { paintAnnotations } from "./paint";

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
