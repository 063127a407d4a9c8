// The selection box's eight resize handles and its move area.
import { clamp, containsInclusive, normalise, type Point, type Rect, type Size } from "./geometry";

export type EdgeHandle = "nw" | "ne" | "sw" | "se" | "n" | "s" | "w" | "e";
export type HandleName = EdgeHandle | "move";

/** Handles exist only on a box wider and higher than this many view pixels. */
export const ANCHOR_MIN_VIEW = 80;
export const HANDLE_TOLERANCE_VIEW = 6;

export function hasAnchors(box: Rect | null, scale: number): boolean {
  const min = ANCHOR_MIN_VIEW * scale;
  return box !== null && box.w > min && box.h > min;
}

/** The eight handle points in hit-test order. */
export function handlePoints(r: Rect): [EdgeHandle, Point][] {
  const cx = r.x + r.w / 2;
  const cy = r.y + r.h / 2;
  const right = r.x + r.w;
  const bottom = r.y + r.h;
  return [
    ["nw", { x: r.x, y: r.y }],
    ["ne", { x: right, y: r.y }],
    ["sw", { x: r.x, y: bottom }],
    ["se", { x: right, y: bottom }],
    ["n", { x: cx, y: r.y }],
    ["s", { x: cx, y: bottom }],
    ["w", { x: r.x, y: cy }],
    ["e", { x: right, y: cy }],
  ];
}

export function hitHandle(box: Rect, p: Point, scale: number): HandleName | null {
  if (hasAnchors(box, scale)) {
    const t = HANDLE_TOLERANCE_VIEW * scale;
    const hit = handlePoints(box).find(([, h]) => Math.abs(h.x - p.x) <= t && Math.abs(h.y - p.y) <= t);
    if (hit) return hit[0];
  }
  return containsInclusive(box, p) ? "move" : null;
}

/** The press-time box after the pointer moved by (dx, dy) image pixels with this handle. */
export function dragBox(handle: HandleName, start: Rect, dx: number, dy: number, bounds: Size): Rect {
  if (handle === "move") {
    return {
      x: clamp(start.x + dx, 0, bounds.w - start.w),
      y: clamp(start.y + dy, 0, bounds.h - start.h),
      w: start.w,
      h: start.h,
    };
  }
  let left = start.x;
  let top = start.y;
  let right = start.x + start.w;
  let bottom = start.y + start.h;
  if (handle.includes("w")) left += dx;
  if (handle.includes("e")) right += dx;
  if (handle.includes("n")) top += dy;
  if (handle.includes("s")) bottom += dy;
  return normalise(left, top, right, bottom, bounds);
}
