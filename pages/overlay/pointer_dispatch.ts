// Mouse input goes through an ordered list of handlers; the first that takes an event ends its dispatch.
import type { Point } from "./geometry";

export interface PointerInput {
  view: Point;
  image: Point;
  /** 0 primary, 1 middle, 2 secondary; moves carry -1. */
  button: number;
}

export type PointerKind = "press" | "move" | "release";

export interface PointerHandler {
  press(e: PointerInput): boolean;
  move(e: PointerInput): boolean;
  release(e: PointerInput): boolean;
}

export function dispatchPointer(handlers: readonly PointerHandler[], kind: PointerKind, e: PointerInput): boolean {
  return handlers.some((handler) => handler[kind](e));
}

/** A primary-button press the screen caught before this page was shown, in image pixels. */
export interface PendingPress {
  image: Point;
  /** The button already came up again: the press was a click. */
  released: boolean;
}

/** The press of a `capture:press` event when it is meant for the page labelled `label`, else null. */
export function pendingPress(payload: unknown, label: string): PendingPress | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { label: target, x, y, released } = payload as Record<string, unknown>;
  if (target !== label || !Number.isInteger(x) || !Number.isInteger(y) || typeof released !== "boolean") return null;
  return { image: { x: x as number, y: y as number }, released };
}
