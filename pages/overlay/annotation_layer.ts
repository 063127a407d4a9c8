// The drawings over the frozen image: two canvases exactly over the box, so clipping is free and a
// stroke in progress repaints only itself, never the finished drawings under it.
import type { Rect } from "./geometry";
import type { Annotation } from "./annotate/model";
import { paintAnnotations, type FilterSources } from "./render/paint";

interface Painted {
  box: string;
  records: readonly Annotation[];
}

function sameRecords(a: readonly Annotation[], b: readonly Annotation[]): boolean {
  return a.length === b.length && a.every((r, i) => r === b[i]);
}

function make(className: string): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.className = className;
  canvas.style.display = "none";
  return canvas;
}

export class AnnotationLayer {
  readonly finished = make("overlay-annotations");
  readonly draft = make("overlay-annotations");
  private painted: [Painted | null, Painted | null] = [null, null];

  /** Null box: nothing is shown. Records are in image pixels; `scale` image pixels make one view pixel. */
  show(box: Rect | null, scale: number, ratio: number, finished: readonly Annotation[], draft: Annotation | null, sources: FilterSources): void {
    this.paint(0, this.finished, box, scale, ratio, box ? finished : [], sources);
    this.paint(1, this.draft, box, scale, ratio, box && draft ? [draft] : [], sources);
  }

  remove(): void {
    this.finished.remove();
    this.draft.remove();
  }

  private paint(slot: 0 | 1, canvas: HTMLCanvasElement, box: Rect | null, scale: number, ratio: number, records: readonly Annotation[], sources: FilterSources): void {
    const key = JSON.stringify([box, scale, ratio]);
    const last = this.painted[slot];
    if (last && last.box === key && sameRecords(last.records, records)) return;
    this.painted[slot] = { box: key, records };
    if (!box || records.length === 0) {
      canvas.style.display = "none";
      return;
    }
    const k = ratio / scale;
    const w = Math.max(1, Math.round(box.w * k));
    const h = Math.max(1, Math.round(box.h * k));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    Object.assign(canvas.style, {
      display: "block",
      left: `${box.x / scale}px`,
      top: `${box.y / scale}px`,
      width: `${box.w / scale}px`,
      height: `${box.h / scale}px`,
    });
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, w, h);
    ctx.setTransform(k, 0, 0, k, -box.x * k, -box.y * k);
    // Device pixels match image pixels on a monitor's own scale; elsewhere the copies are resampled.
    ctx.imageSmoothingEnabled = k !== 1;
    paintAnnotations(ctx, records, sources);
  }
}
