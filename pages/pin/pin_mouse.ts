// The pin's mouse inputs other than dragging, which the window host does itself.
import type { PinStep } from "./pin_step";
import { changeOpacity, sidewaysTurned, type PinViewState } from "./view_state";

export interface PictureSize {
  readonly w: number;
  readonly h: number;
}

/** Wheel up (negative delta) zooms in and makes the picture more opaque. */
export function wheelStep(view: PinViewState, deltaY: number, ctrl: boolean): PinStep {
  if (ctrl) return { view: changeOpacity(view, -0.001 * deltaY), suppress: true };
  return { command: { name: "pin_zoom", args: { factor: Math.exp(-0.0015 * deltaY), atCursor: true } }, suppress: true };
}

/** Back to 100 % and opaque; turns and mirroring stay. */
export function middlePressStep(view: PinViewState, natural: PictureSize): PinStep {
  const size = sidewaysTurned(view) ? { w: natural.h, h: natural.w } : { w: natural.w, h: natural.h };
  return { view: { ...view, opacity: 1 }, command: { name: "pin_resize_to", args: size }, suppress: true };
}

export function doubleClickStep(shift: boolean): PinStep {
  return { command: { name: shift ? "pin_toggle_thumbnail" : "close_pin" }, suppress: false };
}

/** The context menu never shows on a pin. */
export function rightClickStep(): PinStep {
  return { command: { name: "close_pin" }, suppress: true };
}
