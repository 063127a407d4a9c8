// A pixel-key context for the key-rule tests.
import { vi } from "vitest";
import type { PixelKeyContext } from "./pixel_keys";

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
