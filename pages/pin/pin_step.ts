// What one key press or mouse input on a pin asks for; the view carries it out.
import type { PinViewState } from "./view_state";

export type PinCommand =
  | { name: "pin_zoom"; args: { factor: number; atCursor: boolean } }
  | { name: "pin_resize_to"; args: { w: number; h: number } }
  | { name: "close_pin" | "delete_pin" | "pin_swap_axes" | "pin_toggle_thumbnail" };

export interface PinStep {
  /** The view state afterwards; absent when it stays. */
  view?: PinViewState;
  command?: PinCommand;
  /** Send the picture as displayed to the editor. */
  edit?: boolean;
  /** Suppress the input's default action. */
  suppress: boolean;
}
