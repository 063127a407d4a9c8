// Key presses and a pixel-key context for the key-rule tests: nothing held unless said.
import { vi } from "vitest";
import type { KeyInput } from "./key_rules";
import type { PixelKeyContext } from "./pixel_keys";

export const key = (k: string, mods: Partial<KeyInput> = {}): KeyInput => ({
  key: k,
  ctrl: false,
  alt: false,
  shift: false,
  meta: false,
  repeat: false,
  ...mods,
});

/** What the magnifier knows; nothing unless said. */
export interface Flags {
  auto?: boolean;
  alt?: boolean;
  color?: boolean;
  pointer?: boolean;
}

export function pixelContext(flags: Flags = {}): PixelKeyContext {
  return {
    selection: { pointer: flags.pointer ? { view: { x: 0, y: 0 }, image: { x: 0, y: 0 } } : null, setSpaceHeld: vi.fn() },
    altHeld: () => flags.alt ?? false,
    magnifierAuto: () => flags.auto ?? false,
    colorKnown: () => flags.color ?? false,
    setAltHeld: vi.fn(),
    toggleMode: vi.fn(),
    copyColor: vi.fn(),
    moveCursor: vi.fn(),
  };
}
