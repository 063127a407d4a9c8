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
