// Turning pointer input into annotation records: the building rules and the brush and drag gestures.
import { samePlace, type Point } from "../geometry";
import { DRAFT_ID, type Annotation, type AreaKind, type BoxKind, type FreehandKind, type LineKind, type Style, type Tool } from "./model";

export type BrushTool = FreehandKind | AreaKind;
export type DragTool = BoxKind | LineKind;

/** Shorter than this in image pixels, a shape or filled area makes no record. */
export const MIN_SHAPE = 2;
/** Polyline vertices this close to the last kept one, in view pixels, are dropped. */
export const POLYLINE_MERGE = 3;

export interface GestureOptions {
  scale: number;
  style: Style;
  fill: boolean;
}

export interface GesturePoint {
  view: Point;
  image: Point;
  shift: boolean;
}

export type Gesture =
  | { type: "brush"; tool: BrushTool; points: Point[] }
  | { type: "drag"; tool: DragTool; start: Point; startView: Point; moved: boolean };

export function isBrushTool(tool: Tool): tool is BrushTool {
  return tool === "pen" || tool === "eraser" || tool === "marker" || tool === "mosaic" || tool === "blur";
}

export function isDragTool(tool: Tool): tool is DragTool {
  return tool === "rect" || tool === "ellipse" || tool === "line" || tool === "arrow";
}

const distance = (a: Point, b: Point): number => Math.hypot(b.x - a.x, b.y - a.y);

/** Keeps the distance from `start` and rounds the direction to a multiple of 45°. */
export function snap45(start: Point, end: Point): Point {
  const r = distance(start, end);
  const step = Math.PI / 4;
  const angle = Math.round(Math.atan2(end.y - start.y, end.x - start.x) / step) * step;
  return { x: start.x + r * Math.cos(angle), y: start.y + r * Math.sin(angle) };
}

export function shapeRecord(tool: DragTool, start: Point, end: Point, shift: boolean, style: Style, id: number): Annotation | null {
  if (tool === "line" || tool === "arrow") {
    if (distance(start, end) < MIN_SHAPE) return null;
    return { kind: tool, id, style, points: [start, shift ? snap45(start, end) : end] };
  }
  const dx = end.x - start.x;
  const dy = end.y - start.y;
  if (Math.abs(dx) < MIN_SHAPE && Math.abs(dy) < MIN_SHAPE) return null;
  if (!shift) return { kind: tool, id, style, a: start, b: end };
  const d = Math.max(Math.abs(dx), Math.abs(dy));
  const sign = (v: number) => (v < 0 ? -1 : 1);
  return { kind: tool, id, style, a: start, b: { x: start.x + sign(dx) * d, y: start.y + sign(dy) * d } };
}

export function brushRecord(tool: BrushTool, points: Point[], fill: boolean, style: Style, id: number): Annotation | null {
  if (points.length === 0) return null;
  if (tool === "pen" || tool === "eraser") return { kind: tool, id, style, points };
  if (!fill) return { kind: tool, id, style, points, fill: false };
  const first = points[0];
  const last = points[points.length - 1];
  if (Math.abs(last.x - first.x) < MIN_SHAPE && Math.abs(last.y - first.y) < MIN_SHAPE) return null;
  return { kind: tool, id, style, points: [first, last], fill: true };
}

export function polylineRecord(tool: Tool, points: Point[], scale: number, style: Style, id: number): Annotation | null {
  const kept: Point[] = [];
  for (const p of points) {
    if (kept.length === 0 || distance(kept[kept.length - 1], p) > POLYLINE_MERGE * scale) kept.push(p);
  }
  if (kept.length < 2) return null;
  return { kind: tool === "arrow" ? "arrow" : "line", id, style, points: kept };
}

/** The preview of an open polyline running to the pointer. */
export function polylineDraft(tool: Tool, points: Point[], pointer: Point, opts: GestureOptions): Annotation | null {
  return polylineRecord(tool, [...points, pointer], opts.scale, opts.style, DRAFT_ID);
}

/** Null for tools that draw no gesture (text). */
export function startGesture(tool: Tool, at: GesturePoint): Gesture | null {
  if (isBrushTool(tool)) return { type: "brush", tool, points: [at.image] };
  if (isDragTool(tool)) return { type: "drag", tool, start: at.image, startView: at.view, moved: false };
  return null;
}

export interface GestureStep {
  gesture: Gesture;
  draft: Annotation | null;
}

export function moveGesture(g: Gesture, at: GesturePoint, opts: GestureOptions): GestureStep {
  if (g.type === "brush") {
    const first = g.points[0];
    const last = g.points[g.points.length - 1];
    let points: Point[];
    if (at.shift) points = [first, snap45(first, at.image)];
    else if (opts.fill) points = [first, at.image];
    else if (distance(last, at.image) < opts.scale) points = g.points;
    else points = [...g.points, at.image];
    const gesture = { ...g, points };
    return { gesture, draft: brushRecord(g.tool, points, opts.fill, opts.style, DRAFT_ID) };
  }
  if (!g.moved && samePlace(g.startView, at.view)) return { gesture: g, draft: null };
  return { gesture: { ...g, moved: true }, draft: shapeRecord(g.tool, g.start, at.image, at.shift, opts.style, DRAFT_ID) };
}

export interface GestureEnd {
  record: Annotation | null;
  /** The first vertex of a polyline opened by a click with `line` or `arrow`. */
  polylineStart: Point | null;
}

/** `id` is taken only when a record results, so the caller advances its counter on a record alone. */
export function endGesture(g: Gesture, at: GesturePoint, opts: GestureOptions, id: number): GestureEnd {
  if (g.type === "brush") return { record: brushRecord(g.tool, g.points, opts.fill, opts.style, id), polylineStart: null };
  if (!g.moved && (g.tool === "line" || g.tool === "arrow")) return { record: null, polylineStart: g.start };
  return { record: shapeRecord(g.tool, g.start, at.image, at.shift, opts.style, id), polylineStart: null };
}
