// Pure geometry of annotation painting, in image pixels unless a name says view.
import type { Point, Rect, Size } from "../geometry";
import type { TextRecord } from "../annotate/model";
import { TEXT_LINE_HEIGHT } from "../annotate/model";
import { rotationHandle } from "../annotate/hit_testing";
import { textCorners } from "../annotate/text_frame";

export const ARROW_HALF_ANGLE = Math.PI / 6;
export const MIN_HEAD_LENGTH = 10;

export interface ArrowHead {
  /** Where the shaft stops: the middle of the head's base, or `s` when the segment is shorter than the head. */
  shaftEnd: Point;
  tip: Point;
  corners: [Point, Point];
}

export function headLength(lw: number): number {
  return Math.max(MIN_HEAD_LENGTH, 4 * lw);
}

/** Head on the segment from `s` to `e`. */
export function arrowHead(s: Point, e: Point, lw: number): ArrowHead {
  const length = headLength(lw);
  const height = length * Math.cos(ARROW_HALF_ANGLE);
  const d = Math.hypot(e.x - s.x, e.y - s.y);
  const shaftEnd = d <= height ? { ...s } : { x: s.x + ((e.x - s.x) * (d - height)) / d, y: s.y + ((e.y - s.y) * (d - height)) / d };
  const theta = Math.atan2(e.y - s.y, e.x - s.x);
  const corner = (a: number): Point => ({ x: e.x - length * Math.cos(a), y: e.y - length * Math.sin(a) });
  return { shaftEnd, tip: { ...e }, corners: [corner(theta + ARROW_HALF_ANGLE), corner(theta - ARROW_HALF_ANGLE)] };
}

/** The stroked path of an arrow: its points with the last one pulled back to the head's base. */
export function arrowShaft(points: readonly Point[], lw: number): Point[] {
  if (points.length < 2) return points.map((p) => ({ ...p }));
  const head = arrowHead(points[points.length - 2], points[points.length - 1], lw);
  return [...points.slice(0, -1).map((p) => ({ ...p })), head.shaftEnd];
}

/** Left and top are the smaller coordinates; unlike `spanRect` nothing is clamped. */
export function spanOf(a: Point, b: Point): Rect {
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), w: Math.abs(b.x - a.x), h: Math.abs(b.y - a.y) };
}

export interface MosaicGrid {
  block: number;
  cols: number;
  rows: number;
}

export function mosaicGrid(image: Size, lw: number): MosaicGrid {
  const block = Math.max(6, Math.round(0.75 * lw));
  return { block, cols: Math.max(1, Math.round(image.w / block)), rows: Math.max(1, Math.round(image.h / block)) };
}

export function blurRadius(lw: number): number {
  return Math.max(4, Math.round(lw / 2));
}

export function blurPadding(lw: number): number {
  return 3 * blurRadius(lw);
}

/** One stretched copy: `from` in the image, `to` in the padded picture. */
export interface Band {
  from: Rect;
  to: Rect;
}

/** The image itself, then its edge rows, columns and corner pixels stretched outwards by `p`. */
export function paddingBands(image: Size, p: number): Band[] {
  const { w, h } = image;
  const r = (x: number, y: number, bw: number, bh: number): Rect => ({ x, y, w: bw, h: bh });
  const bands: Band[] = [{ from: r(0, 0, w, h), to: r(p, p, w, h) }];
  if (p <= 0) return bands;
  bands.push(
    { from: r(0, 0, w, 1), to: r(p, 0, w, p) },
    { from: r(0, h - 1, w, 1), to: r(p, p + h, w, p) },
    { from: r(0, 0, 1, h), to: r(0, p, p, h) },
    { from: r(w - 1, 0, 1, h), to: r(p + w, p, p, h) },
    { from: r(0, 0, 1, 1), to: r(0, 0, p, p) },
    { from: r(w - 1, 0, 1, 1), to: r(p + w, 0, p, p) },
    { from: r(0, h - 1, 1, 1), to: r(0, p + h, p, p) },
    { from: r(w - 1, h - 1, 1, 1), to: r(p + w, p + h, p, p) },
  );
  return bands;
}

/** Sizes of the downward steps of the halving blur, largest first. */
export function halvingSizes(padded: Size, radius: number): Size[] {
  const levels = Math.max(1, Math.round(Math.log2(Math.max(radius, 1))) + 1);
  const sizes: Size[] = [];
  let { w, h } = padded;
  for (let i = 0; i < levels; i++) {
    w = Math.max(1, Math.ceil(w / 2));
    h = Math.max(1, Math.ceil(h / 2));
    sizes.push({ w, h });
  }
  return sizes;
}

/**
 * Steps from an image down to a mosaic grid, ending with the grid itself. Smoothed drawing reads only a
 * few source pixels per target pixel, so each step at most halves and every pixel counts in the average.
 */
export function downscaleSizes(from: Size, to: Size): Size[] {
  const half = (v: number, least: number): number => Math.max(least, Math.ceil(v / 2));
  const sizes: Size[] = [];
  let { w, h } = from;
  do {
    w = half(w, to.w);
    h = half(h, to.h);
    sizes.push({ w, h });
  } while (w !== to.w || h !== to.h);
  return sizes;
}

/** The export picture and the shift that lands the box's image pixels on it one to one. */
export interface ExportFrame {
  w: number;
  h: number;
  shift: Point;
}

/** Null when the box holds no whole pixel. */
export function exportFrame(box: Rect): ExportFrame | null {
  const x = Math.round(box.x);
  const y = Math.round(box.y);
  const w = Math.round(box.w);
  const h = Math.round(box.h);
  if (w < 1 || h < 1) return null;
  return { w, h, shift: { x: -x, y: -y } };
}

export interface TextLine {
  text: string;
  y: number;
}

export function textLines(text: string, size: number): TextLine[] {
  return text.split(/\r\n|\r|\n/).map((line, i) => ({ text: line, y: i * size * TEXT_LINE_HEIGHT }));
}

/** View pixels: half a pixel outside a 1-pixel line keeps it crisp. */
export function boxIndicator(bounds: Rect, scale: number): Rect {
  return { x: bounds.x / scale - 2.5, y: bounds.y / scale - 2.5, w: bounds.w / scale + 5, h: bounds.h / scale + 5 };
}

export interface TextIndicator {
  corners: Point[];
  topMiddle: Point;
  handle: Point;
  squares: { fill: Rect; outline: Rect }[];
}

/** View pixels. */
export function textIndicator(text: TextRecord, scale: number): TextIndicator {
  const view = (p: Point): Point => ({ x: p.x / scale, y: p.y / scale });
  const corners = textCorners(text).map(view);
  const topMiddle = { x: (corners[0].x + corners[1].x) / 2, y: (corners[0].y + corners[1].y) / 2 };
  return {
    corners,
    topMiddle,
    handle: view(rotationHandle(text, scale)),
    squares: corners.map((c) => ({
      fill: { x: c.x - 3, y: c.y - 3, w: 6, h: 6 },
      outline: { x: c.x - 3 + 0.5, y: c.y - 3 + 0.5, w: 5, h: 5 },
    })),
  };
}
