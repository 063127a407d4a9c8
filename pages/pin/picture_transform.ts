// Where the picture lands in the canvas: the transform for its quarter turns and mirroring.
import type { PictureSize } from "./pin_mouse";
import { sidewaysTurned, type PinViewState } from "./view_state";

/** A canvas transform, in the argument order of setTransform. */
export type Matrix = readonly [a: number, b: number, c: number, d: number, e: number, f: number];

/** Exact cosines and sines, so a turned picture lands on whole pixels. */
const QUARTER_TURNS: readonly (readonly [cos: number, sin: number])[] = [
  [1, 0],
  [0, 1],
  [-1, 0],
  [0, -1],
];

/** The rectangle the picture is drawn into before turning: on its side when the turns are odd. */
export function targetSize(client: PictureSize, view: PinViewState): PictureSize {
  return sidewaysTurned(view) ? { w: client.h, h: client.w } : { w: client.w, h: client.h };
}

/**
 * From drawing coordinates, with the picture at (−w/2, −h/2) of its target size, to backing pixels:
 * scale by the ratio, origin at the centre, mirror, then turn clockwise. The mirror acts on the
 * turned picture, so flipH always mirrors left–right on screen.
 */
export function pictureTransform(client: PictureSize, ratio: number | undefined, view: PinViewState): Matrix {
  const r = ratio || 1;
  const [cos, sin] = QUARTER_TURNS[view.turns];
  const fx = view.flipH ? -r : r;
  const fy = view.flipV ? -r : r;
  return [fx * cos, fy * sin, -fx * sin, fy * cos, (r * client.w) / 2, (r * client.h) / 2];
}
