// The drawings over the frozen image: two canvases exactly over the box, so clipping is free and a
// stroke in progress repaints only itself, never the finished drawings under it.
import type { Rect } from "./geometry";
import type { Annotation } from "./annotate/model";
import { draftDamage, listDamage, type Damage } from "./render/damage";
import { paintAnnotations, type FilterSources } from "./render/paint";

interface Placement {
  box: Rect;
  /** Device pixels per image pixel. */
  k: number;
  key: string;
}

function make(className: string): HTMLCanvasElement {
  const canvas = document.createElement("canvas");
  canvas.className = className;
  canvas.style.display = "none";
  return canvas;
}

/** Sizes and places the canvas over the box; false when it cannot be drawn on. */
function place(canvas: HTMLCanvasElement, p: Placement, scale: number): CanvasRenderingContext2D | null {
  const w = Math.max(1, Math.round(p.box.w * p.k));
  const h = Math.max(1, Math.round(p.box.h * p.k));
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  Object.assign(canvas.style, {
    display: "block",
    left: `${p.box.x / scale}px`,
    top: `${p.box.y / scale}px`,
    width: `${p.box.w / scale}px`,
    height: `${p.box.h / scale}px`,
  });
  return canvas.getContext("2d");
}

/** Clears `area` (image pixels; the whole canvas when null) and paints the records clipped to it. */
function repaint(ctx: CanvasRenderingContext2D, p: Placement, area: Rect | null, records: readonly Annotation[], sources: FilterSources): void {
  const { box, k } = p;
  ctx.save();
  try {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    if (area) {
      // Whole device pixels, so the clip has no soft edge that would leave a seam.
      const x = Math.floor((area.x - box.x) * k);
      const y = Math.floor((area.y - box.y) * k);
      const w = Math.ceil((area.x + area.w - box.x) * k) - x;
      const h = Math.ceil((area.y + area.h - box.y) * k) - y;
      ctx.beginPath();
      ctx.rect(x, y, w, h);
      ctx.clip();
      ctx.clearRect(x, y, w, h);
    } else {
      ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    }
    ctx.setTransform(k, 0, 0, k, -box.x * k, -box.y * k);
    // Device pixels match image pixels on a monitor's own scale; elsewhere the copies are resampled.
    ctx.imageSmoothingEnabled = k !== 1;
    paintAnnotations(ctx, records, sources);
  } finally {
    ctx.restore();
  }
}

export class AnnotationLayer {
  readonly finished = make("overlay-annotations");
  readonly draft = make("overlay-annotations");
  private finishedShown: { key: string; records: readonly Annotation[] } | null = null;
  private draftShown: { key: string; record: Annotation | null } | null = null;

  /** Null box: nothing is shown. Records are in image pixels; `scale` image pixels make one view pixel. */
  show(box: Rect | null, scale: number, ratio: number, finished: readonly Annotation[], draft: Annotation | null, sources: FilterSources): void {
    if (!box) {
      this.hide();
      return;
    }
    const p = { box, k: ratio / scale, key: JSON.stringify([box, scale, ratio]) };
    // Both canvases stay shown while the box stays put: showing or hiding one makes the engine redo its whole area.
    const last = this.finishedShown;
    const fresh = last?.key !== p.key;
    this.paint(this.finished, p, scale, fresh ? "all" : listDamage(last.records, finished), finished, sources);
    this.finishedShown = { key: p.key, records: finished };
    const lastDraft = this.draftShown;
    const damage = lastDraft?.key !== p.key ? "all" : (draftDamage(lastDraft.record, draft) ?? "none");
    this.paint(this.draft, p, scale, damage, draft ? [draft] : [], sources);
    this.draftShown = { key: p.key, record: draft };
  }

  remove(): void {
    for (const canvas of [this.finished, this.draft]) {
      canvas.remove();
      canvas.width = 0;
      canvas.height = 0;
    }
  }

  private hide(): void {
    this.finishedShown = null;
    this.draftShown = null;
    this.finished.style.display = "none";
    this.draft.style.display = "none";
  }

  private paint(canvas: HTMLCanvasElement, p: Placement, scale: number, damage: Damage, records: readonly Annotation[], sources: FilterSources): void {
    if (damage === "none") return;
    const ctx = place(canvas, p, scale);
    if (ctx) repaint(ctx, p, damage === "all" ? null : damage, records, sources);
  }
}
