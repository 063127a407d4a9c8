// Where the magnifier goes, what it shows and when.
import type { RawCapture } from "../shared/ipc";
import { colorText, type ReadoutMode, type Rgb } from "./color_text";
import type { Point, Size } from "./geometry";
import type { Phase } from "./selection";

export const RADIUS = 7;
export const ZOOM = 8;
/** Side of the enlarged picture in view pixels. */
export const PICTURE = (2 * RADIUS + 1) * ZOOM;
export const STRIP = 40;
export const OFFSET = 20;
export const MAGNIFIER_SIZE: Size = { w: PICTURE, h: PICTURE + STRIP };

export interface MagnifierInputs {
  pointerKnown: boolean;
  toolActive: boolean;
  phase: Phase;
  dragging: "handle" | "select" | null;
  altHeld: boolean;
}

export function showsAutomatically(s: Pick<MagnifierInputs, "toolActive" | "phase" | "dragging">): boolean {
  return !s.toolActive && (s.phase === "detect" || s.dragging !== null);
}

export function magnifierVisible(s: MagnifierInputs): boolean {
  return s.pointerKnown && (showsAutomatically(s) || s.altHeld);
}

/** Top-left in view pixels: beside the pointer, on the other side where the client area would cut it off. */
export function placeMagnifier(pointer: Point, client: Size): Point {
  const right = pointer.x + OFFSET;
  const below = pointer.y + OFFSET;
  return {
    x: right + MAGNIFIER_SIZE.w <= client.w ? right : pointer.x - OFFSET - MAGNIFIER_SIZE.w,
    y: below + MAGNIFIER_SIZE.h <= client.h ? below : pointer.y - OFFSET - MAGNIFIER_SIZE.h,
  };
}

export interface SourceCells {
  sx: number;
  sy: number;
  sw: number;
  sh: number;
  /** Cells clipped away on the left and at the top; they stay background. */
  ox: number;
  oy: number;
}

/** The part of the (2r+1)² neighbourhood of p that lies in the image, or null when none does. */
export function sourceCells(p: Point, image: Size): SourceCells | null {
  const x0 = Math.max(p.x - RADIUS, 0);
  const y0 = Math.max(p.y - RADIUS, 0);
  const x1 = Math.min(p.x + RADIUS, image.w - 1);
  const y1 = Math.min(p.y + RADIUS, image.h - 1);
  if (x1 < x0 || y1 < y0) return null;
  return { sx: x0, sy: y0, sw: x1 - x0 + 1, sh: y1 - y0 + 1, ox: x0 - (p.x - RADIUS), oy: y0 - (p.y - RADIUS) };
}

export function pixelAt(image: RawCapture, p: Point): Rgb | null {
  if (p.x < 0 || p.y < 0 || p.x >= image.width || p.y >= image.height) return null;
  const i = (p.y * image.width + p.x) * 4;
  return { r: image.rgba[i], g: image.rgba[i + 1], b: image.rgba[i + 2] };
}

export interface MagnifierScene {
  left: number;
  top: number;
  /** The pointer's image point. */
  at: Point;
  cells: SourceCells | null;
  coords: string;
  color: Rgb | null;
  colorText: string;
}

export function magnifierScene(pointer: { view: Point; image: Point }, client: Size, image: RawCapture, mode: ReadoutMode): MagnifierScene {
  const place = placeMagnifier(pointer.view, client);
  const at = pointer.image;
  const color = pixelAt(image, at);
  return {
    left: place.x,
    top: place.y,
    at,
    cells: sourceCells(at, { w: image.width, h: image.height }),
    coords: `(${at.x}, ${at.y})`,
    color,
    colorText: color ? colorText(color, mode) : "",
  };
}
