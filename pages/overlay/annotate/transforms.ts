// Moving, scaling and rotating a text record; each returns a new record computed from the one at press time.
import type { Point } from "../geometry";
import type { TextRecord } from "./model";
import { fromLocal, localCentre, localCorners, toLocal, turn } from "./text_frame";

/** Image pixels. */
export const MIN_TEXT_SIZE = 8;
export const ROTATE_STEP = Math.PI / 12;

export function moveText(text: TextRecord, from: Point, to: Point): TextRecord {
  return { ...text, at: { x: text.at.x + to.x - from.x, y: text.at.y + to.y - from.y } };
}

/** Scales about the corner opposite `corner` by the pointer's projection onto the diagonal. */
export function scaleText(text: TextRecord, corner: number, pointer: Point): TextRecord {
  const corners = localCorners(text);
  const g = corners[corner];
  const o = corners[(corner + 2) % 4];
  const q = toLocal(text, pointer);
  const diagonal = (g.x - o.x) ** 2 + (g.y - o.y) ** 2;
  // A box without extent has no diagonal to project on.
  if (diagonal === 0) return text;
  const k = ((q.x - o.x) * (g.x - o.x) + (q.y - o.y) * (g.y - o.y)) / diagonal;
  const size = Math.max(MIN_TEXT_SIZE, text.size * k);
  const ratio = size / text.size;
  const fixed = turn(o, text.angle);
  const moved = turn({ x: o.x * ratio, y: o.y * ratio }, text.angle);
  return {
    ...text,
    size,
    w: text.w * ratio,
    h: text.h * ratio,
    at: { x: text.at.x + fixed.x - moved.x, y: text.at.y + fixed.y - moved.y },
  };
}

/** Turns the box about its centre so that the rotation handle points at the pointer. */
export function rotateText(text: TextRecord, pointer: Point, shift: boolean): TextRecord {
  const centre = localCentre(text);
  const m = fromLocal(text, centre);
  const raw = Math.atan2(pointer.y - m.y, pointer.x - m.x) + Math.PI / 2;
  const angle = shift ? Math.round(raw / ROTATE_STEP) * ROTATE_STEP : raw;
  const offset = turn(centre, angle);
  return { ...text, angle, at: { x: m.x - offset.x, y: m.y - offset.y } };
}
