// Which annotation lies under the pointer, and which text handle; all in image pixels.
import type { Point, Rect } from "../geometry";
import type { Annotation, TextRecord } from "./model";
import { fromLocal, textCorners, toLocal } from "./text_frame";

/** View pixels. */
export const HIT_TOLERANCE = 6;
/** View pixels between the top edge's middle and the rotation handle. */
export const ROTATE_HANDLE_DISTANCE = 20;

export const hitTolerance = (scale: number): number => HIT_TOLERANCE * scale;

const distance = (a: Point, b: Point): number => Math.hypot(b.x - a.x, b.y - a.y);

/** To the segment's nearest point; a segment of length 0 is its start point. */
export function segmentDistance(p: Point, a: Point, b: Point): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  const lengthSquared = dx * dx + dy * dy;
  if (lengthSquared === 0) return distance(p, a);
  const k = Math.min(Math.max(((p.x - a.x) * dx + (p.y - a.y) * dy) / lengthSquared, 0), 1);
  return distance(p, { x: a.x + k * dx, y: a.y + k * dy });
}

function nearPath(points: readonly Point[], p: Point, r: number): boolean {
  if (points.length === 1) return distance(p, points[0]) <= r;
  return points.slice(1).some((b, i) => segmentDistance(p, points[i], b) <= r);
}

function insideEllipse(p: Point, c: Point, rx: number, ry: number): boolean {
  if (rx <= 0 || ry <= 0) return false;
  return ((p.x - c.x) / rx) ** 2 + ((p.y - c.y) / ry) ** 2 <= 1;
}

function span(a: Point, b: Point): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
}

/** `t` is the tolerance in image pixels. */
export function hits(record: Annotation, p: Point, t: number): boolean {
  const r = record.style.width / 2 + t;
  switch (record.kind) {
    case "rect": {
      const { x, y, w, h } = span(record.a, record.b);
      const outline = [
        { x, y },
        { x: x + w, y },
        { x: x + w, y: y + h },
        { x, y: y + h },
        { x, y },
      ];
      return nearPath(outline, p, r);
    }
    case "ellipse": {
      const c = { x: (record.a.x + record.b.x) / 2, y: (record.a.y + record.b.y) / 2 };
      const rx = Math.abs(record.b.x - record.a.x) / 2;
      const ry = Math.abs(record.b.y - record.a.y) / 2;
      return insideEllipse(p, c, rx + r, ry + r) && !insideEllipse(p, c, rx - r, ry - r);
    }
    case "line":
    case "arrow":
    case "pen":
      return nearPath(record.points, p, r);
    case "marker":
    case "mosaic":
    case "blur": {
      if (!record.fill) return nearPath(record.points, p, r);
      const box = span(record.points[0], record.points[record.points.length - 1]);
      return box.x - t <= p.x && p.x <= box.x + box.w + t && box.y - t <= p.y && p.y <= box.y + box.h + t;
    }
    case "text": {
      const q = toLocal(record, p);
      return -t <= q.x && q.x <= record.w + t && -t <= q.y && q.y <= record.h + t;
    }
    case "eraser":
      return false;
  }
}

/** Later records are drawn on top, so they are tried first. */
export function topmostHit(records: readonly Annotation[], p: Point, t: number): Annotation | null {
  for (let i = records.length - 1; i >= 0; i--) if (hits(records[i], p, t)) return records[i];
  return null;
}

function around(points: readonly Point[], margin: number): Rect {
  const xs = points.map((q) => q.x);
  const ys = points.map((q) => q.y);
  const x = Math.min(...xs) - margin;
  const y = Math.min(...ys) - margin;
  return { x, y, w: Math.max(...xs) + margin - x, h: Math.max(...ys) + margin - y };
}

export function boundingBox(record: Annotation): Rect {
  if (record.kind === "text") return around(textCorners(record), 0);
  const points = "points" in record ? record.points : [record.a, record.b];
  return around(points, record.style.width / 2);
}

export type TextHandle = "move" | "scale" | "rotate";

export function rotationHandle(text: TextRecord, scale: number): Point {
  return fromLocal(text, { x: text.w / 2, y: -ROTATE_HANDLE_DISTANCE * scale });
}

/** Index of the first corner within `t`, or null. */
export function cornerAt(text: TextRecord, p: Point, t: number): number | null {
  const i = textCorners(text).findIndex((c) => distance(c, p) <= t);
  return i < 0 ? null : i;
}

export function textHandleAt(text: TextRecord, p: Point, t: number, scale: number): TextHandle | null {
  if (distance(rotationHandle(text, scale), p) <= t) return "rotate";
  if (cornerAt(text, p, t) !== null) return "scale";
  const q = toLocal(text, p);
  if (0 <= q.x && q.x <= text.w && 0 <= q.y && q.y <= text.h) return "move";
  return null;
}
