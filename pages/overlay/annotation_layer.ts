// The drawings over the frozen image: two canvases exactly over the box, so clipping is free and a
// stroke in progress repaints only itself, never the finished drawings under it.
import { releaseBacking } from "../shared/canvas_backing";
import { overlaps, type Rect } from "./geometry";
import type { Annotation } from "./annotate/model";
import { draftChange, listDamage, paintedBounds } from "./render/damage";
import type { FilterSources } from "./render/effect_cache";
import { paintAnnotations } from "./render/paint";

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
  // Placed again only when the box moves or the canvas was hidden.
  const placed = `${p.key} ${scale}`;
  if (canvas.dataset.placed !== placed || canvas.style.display === "none") {
    canvas.dataset.placed = placed;
    Object.assign(canvas.style, {
      display: "block",
      left: `${p.box.x / scale}px`,
      top: `${p.box.y / scale}px`,
      width: `${p.box.w / scale}px`,
      height: `${p.box.h / scale}px`,
    });
  }
  return canvas.getContext("2d");
}

/** The part of the canvas that is cleared first, in image pixels: all of it, one area, or none. */
type Clearing = "all" | Rect | "nothing";

/** Clears, then paints the records clipped to what was cleared. */
function repaint(ctx: CanvasRenderingContext2D, p: Placement, clearing: Clearing, records: readonly Annotation[], sources: FilterSources): void {
  const { box, k } = p;
  ctx.save();
  try {
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    if (clearing === "all") {
      ctx.clearRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    } else if (clearing !== "nothing") {
      // Whole device pixels, so the clip has no soft edge that would leave a seam.
      const x = Math.floor((clearing.x - box.x) * k);
      const y = Math.floor((clearing.y - box.y) * k);
      const w = Math.ceil((clearing.x + clearing.w - box.x) * k) - x;
      const h = Math.ceil((clearing.y + clearing.h - box.y) * k) - y;
      ctx.beginPath();
      ctx.rect(x, y, w, h);
      ctx.clip();
      ctx.clearRect(x, y, w, h);
    }
    ctx.setTransform(k, 0, 0, k, -box.x * k, -box.y * k);
    // Device pixels match image pixels on a monitor's own scale; elsewhere the copies are resampled.
    ctx.imageSmoothingEnabled = k !== 1;
    // The engine counts a path as changed wherever it lies, clipped or not: only paint what reaches the area.
    const area = typeof clearing === "string" ? null : clearing;
    paintAnnotations(ctx, area ? records.filter((r) => overlaps(paintedBounds(r), area)) : records, sources);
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
    const damage = fresh ? "all" : listDamage(last.records, finished);
    if (damage !== "none") this.paint(this.finished, p, scale, damage, finished, sources);
    this.finishedShown = { key: p.key, records: finished };
    const lastDraft = this.draftShown;
    this.draftShown = { key: p.key, record: draft };
    if (lastDraft?.key !== p.key) {
      this.paint(this.draft, p, scale, "all", draft ? [draft] : [], sources);
      return;
    }
    const change = draftChange(lastDraft.record, draft);
    if (change.kind === "add") this.paint(this.draft, p, scale, "nothing", [change.record], sources);
    else if (change.kind === "repaint") this.paint(this.draft, p, scale, change.area, draft ? [draft] : [], sources);
  }

  remove(): void {
    for (const canvas of [this.finished, this.draft]) releaseBacking(canvas);
  }

  private hide(): void {
    this.finishedShown = null;
    this.draftShown = null;
    this.finished.style.display = "none";
    this.draft.style.display = "none";
  }

  private paint(canvas: HTMLCanvasElement, p: Placement, scale: number, clearing: Clearing, records: readonly Annotation[], sources: FilterSources): void {
    const ctx = place(canvas, p, scale);
    if (ctx) repaint(ctx, p, clearing, records, sources);
  }
}
