// Points and rectangles of the overlay page, in image pixels unless a name says view.

export interface Point {
  x: number;
  y: number;
}

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Size {
  w: number;
  h: number;
}

/** A press and a later position closer than this on both axes, in view pixels, are the same place. */
export const CLICK_SLOP = 3;

export function clamp(value: number, low: number, high: number): number {
  return Math.min(Math.max(value, low), high);
}

// Math.floor(v + 0.5) rounds halves upwards without producing -0.
const roundHalfUp = (value: number): number => Math.floor(value + 0.5);

export function toImagePoint(view: Point, scale: number): Point {
  return { x: roundHalfUp(view.x * scale), y: roundHalfUp(view.y * scale) };
}

export function toViewRect(rect: Rect, scale: number): Rect {
  return { x: rect.x / scale, y: rect.y / scale, w: rect.w / scale, h: rect.h / scale };
}

export function fullRect(bounds: Size): Rect {
  return { x: 0, y: 0, w: bounds.w, h: bounds.h };
}

export function sameRect(a: Rect | null, b: Rect | null): boolean {
  if (!a || !b) return a === b;
  return a.x === b.x && a.y === b.y && a.w === b.w && a.h === b.h;
}

/** Edges in any order, clamped into the image; crossing edges flip instead of going negative. */
export function normalise(left: number, top: number, right: number, bottom: number, bounds: Size): Rect {
  const x0 = clamp(Math.min(left, right), 0, bounds.w);
  const x1 = clamp(Math.max(left, right), 0, bounds.w);
  const y0 = clamp(Math.min(top, bottom), 0, bounds.h);
  const y1 = clamp(Math.max(top, bottom), 0, bounds.h);
  return { x: x0, y: y0, w: x1 - x0, h: y1 - y0 };
}

export function spanRect(a: Point, b: Point, bounds: Size): Rect {
  return normalise(a.x, a.y, b.x, b.y, bounds);
}

/** Window hit rule: left and top inclusive, right and bottom exclusive. */
export function containsHalfOpen(r: Rect, p: Point): boolean {
  return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h;
}

export function containsInclusive(r: Rect, p: Point): boolean {
  return r.x <= p.x && p.x <= r.x + r.w && r.y <= p.y && p.y <= r.y + r.h;
}

export function samePlace(a: Point, b: Point): boolean {
  return Math.abs(b.x - a.x) < CLICK_SLOP && Math.abs(b.y - a.y) < CLICK_SLOP;
}

/** Whether two rectangles share any area. */
export function overlaps(a: Rect, b: Rect): boolean {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
