// The 2D context and the device-pixel backing store shared by every page's canvases.

export const NO_SURFACE = "캔버스를 만들지 못했습니다";

export interface BackingSize {
  readonly w: number;
  readonly h: number;
}

export function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error(NO_SURFACE);
  return ctx;
}

/** Device pixels for a client size; an unknown ratio counts as 1. */
export function backingSize(client: BackingSize, ratio: number | undefined): BackingSize {
  const r = ratio || 1;
  return { w: Math.round(client.w * r), h: Math.round(client.h * r) };
}

/** Resizes only on a change: setting a canvas's size clears it even when the size is the same. */
export function sizeBacking(canvas: HTMLCanvasElement, view: BackingSize, ratio: number): void {
  const { w, h } = backingSize(view, ratio);
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
}

/** Gives the backing store back at once; a removed canvas would keep it until collected. */
export function releaseBacking(canvas: HTMLCanvasElement): void {
  canvas.remove();
  canvas.width = 0;
  canvas.height = 0;
}
