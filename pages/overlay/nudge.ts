// Keyboard nudging of the selection box by one image pixel.
import { dragBox, type EdgeHandle } from "./handles";
import type { Point, Rect, Size } from "./geometry";

export type Arrow = "Left" | "Right" | "Up" | "Down";
export type NudgeKind = "move" | "grow" | "shrink";

const STEP: Record<Arrow, Point> = {
  Left: { x: -1, y: 0 },
  Right: { x: 1, y: 0 },
  Up: { x: 0, y: -1 },
  Down: { x: 0, y: 1 },
};

const EDGE: Record<Arrow, EdgeHandle> = { Up: "n", Down: "s", Left: "w", Right: "e" };

export function move(box: Rect, arrow: Arrow, bounds: Size): Rect {
  return dragBox("move", box, STEP[arrow].x, STEP[arrow].y, bounds);
}

export function grow(box: Rect, arrow: Arrow, bounds: Size): Rect {
  return dragBox(EDGE[arrow], box, STEP[arrow].x, STEP[arrow].y, bounds);
}

/** Pulls in the side opposite the arrow; never below 1 × 1. */
export function shrink(box: Rect, arrow: Arrow): Rect {
  const { x: dx, y: dy } = STEP[arrow];
  const w = Math.max(box.w - Math.abs(dx), 1);
  const h = Math.max(box.h - Math.abs(dy), 1);
  return {
    x: arrow === "Right" ? box.x + box.w - w : box.x,
    y: arrow === "Down" ? box.y + box.h - h : box.y,
    w,
    h,
  };
}

export const NUDGES: Record<NudgeKind, (box: Rect, arrow: Arrow, bounds: Size) => Rect> = { move, grow, shrink };
