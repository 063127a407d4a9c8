// A text record's local frame: origin at `at`, turned by `angle`, the box spanning (0, 0)–(w, h).
import type { Point } from "../geometry";
import type { TextRecord } from "./model";

/** With y pointing down, a positive angle turns clockwise on screen. */
export function turn(v: Point, angle: number): Point {
  const c = Math.cos(angle);
  const s = Math.sin(angle);
  return { x: v.x * c - v.y * s, y: v.x * s + v.y * c };
}

export function toLocal(text: TextRecord, p: Point): Point {
  return turn({ x: p.x - text.at.x, y: p.y - text.at.y }, -text.angle);
}

export function fromLocal(text: TextRecord, local: Point): Point {
  const v = turn(local, text.angle);
  return { x: text.at.x + v.x, y: text.at.y + v.y };
}

/** Corners 0 to 3 in local coordinates: top-left, top-right, bottom-right, bottom-left. */
export function localCorners(text: Pick<TextRecord, "w" | "h">): Point[] {
  return [
    { x: 0, y: 0 },
    { x: text.w, y: 0 },
    { x: text.w, y: text.h },
    { x: 0, y: text.h },
  ];
}

export function textCorners(text: TextRecord): Point[] {
  return localCorners(text).map((c) => fromLocal(text, c));
}

export function localCentre(text: Pick<TextRecord, "w" | "h">): Point {
  return { x: text.w / 2, y: text.h / 2 };
}
