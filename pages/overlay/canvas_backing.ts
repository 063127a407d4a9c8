// The 2D context and the device-pixel backing store shared by the overlay's canvases.
import type { Size } from "./geometry";
import { NO_SURFACE } from "./render/drawing_surface";

export function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error(NO_SURFACE);
  return ctx;
}

/** Resizes only on a change: setting a canvas's size clears it even when the size is the same. */
export function sizeBacking(canvas: HTMLCanvasElement, view: Size, ratio: number): void {
  const w = Math.round(view.w * ratio);
  const h = Math.round(view.h * ratio);
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
}

/** Gives the backing store back at once; a removed canvas would keep it until collected. */
export function releaseBacking(canvas: HTMLCanvasElement): void {
  canvas.remove();
  canvas.width = 0;
  canvas.height = 0;
}
