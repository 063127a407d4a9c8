// Where drawings change between two frames: repainting only there keeps drawing cheap, because the
// engine recomposes every pixel of the page that a canvas marks as changed.
import type { Rect } from "../geometry";
import { boundingBox } from "../annotate/hit_testing";
import type { Annotation } from "../annotate/model";
import { headLength } from "./shape_geometry";

/** Anti-aliased edges reach a little past the geometry. */
const EDGE = 2;

function inflate(r: Rect, by: number): Rect {
  return { x: r.x - by, y: r.y - by, w: r.w + 2 * by, h: r.h + 2 * by };
}

export function union(a: Rect, b: Rect): Rect {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

/** Everything the record can paint. */
export function paintedBounds(record: Annotation): Rect {
  const head = record.kind === "arrow" ? headLength(record.style.width) : 0;
  return inflate(boundingBox(record), head + EDGE);
}

function grewFrom(old: Annotation, next: Annotation): boolean {
  if (!("points" in old) || !("points" in next) || old.kind !== next.kind || old.kind === "arrow") return false;
  if (old.style.color !== next.style.color || old.style.width !== next.style.width) return false;
  if ("fill" in old && "fill" in next && (old.fill || next.fill)) return false;
  const before = old.points;
  const after = next.points;
  return before.length > 0 && before.length <= after.length && before.every((p, i) => p.x === after[i].x && p.y === after[i].y);
}

/** An opacity under 1 at the end of a custom colour, as in rgb(255 0 0 / 0.5). */
const SEE_THROUGH = /\/\s*(0|0?\.\d+)\s*\)$/;

/** Painting it twice over the same place looks like painting it once. */
function opaque(record: Annotation): boolean {
  if (record.kind === "marker") return false;
  if (record.kind === "mosaic" || record.kind === "blur" || record.kind === "eraser") return true;
  return !SEE_THROUGH.test(record.style.color);
}

/**
 * How the canvas of the stroke in progress catches up from `old` to `next`. The engine marks the whole
 * bounds of any path it strokes as changed, clip or not, so a long stroke must not be stroked whole on
 * every move: an opaque stroke that only grew gets just its new segments painted over it.
 */
export type DraftChange = { kind: "none" } | { kind: "add"; record: Annotation } | { kind: "repaint"; area: Rect };

export function draftChange(old: Annotation | null, next: Annotation | null): DraftChange {
  if (old === next) return { kind: "none" };
  if (next === null) return { kind: "repaint", area: paintedBounds(old!) };
  if (old === null) return { kind: "repaint", area: paintedBounds(next) };
  if ("points" in old && "points" in next && grewFrom(old, next) && opaque(next)) {
    // From the segment before the old end, so the old end's cap becomes a proper join.
    return { kind: "add", record: { ...next, points: next.points.slice(Math.max(0, old.points.length - 2)) } };
  }
  return { kind: "repaint", area: union(paintedBounds(old), paintedBounds(next)) };
}

/** What to repaint: nothing, one area in image pixels, or the whole canvas. */
export type Damage = "none" | Rect | "all";

/** Records added on top, taken off the top or replaced in place repaint where they lie; other changes everywhere. */
export function listDamage(old: readonly Annotation[], next: readonly Annotation[]): Damage {
  const [short, long] = old.length <= next.length ? [old, next] : [next, old];
  const areas: Rect[] = [];
  for (let i = 0; i < long.length; i++) {
    if (i < short.length && short[i] === long[i]) continue;
    // Only the same list can shrink: a record gone from the middle moves everything above it down.
    if (i < short.length && old.length !== next.length) return "all";
    areas.push(paintedBounds(long[i]));
    if (i < short.length) areas.push(paintedBounds(short[i]));
  }
  return areas.length === 0 ? "none" : areas.reduce(union);
}
