// The magnifier's and the pointer's keys: holding Alt or Space, the readout notation, copying a pixel and nudging the cursor.
import { keyIs, type KeyRule } from "../shared/key_rules";
import type { RegionSelection } from "./selection";

export interface PixelKeyContext {
  readonly selection: Pick<RegionSelection, "pointer" | "setSpaceHeld">;
  altHeld(): boolean;
  setAltHeld(held: boolean): void;
  magnifierAuto(): boolean;
  colorKnown(): boolean;
  toggleMode(): void;
  copyColor(): void;
  moveCursor(dx: number, dy: number): void;
}

const CURSOR_STEPS: Record<string, [number, number]> = { w: [0, -1], a: [-1, 0], s: [0, 1], d: [1, 0] };

const magnifierOn = (c: PixelKeyContext): boolean => c.magnifierAuto() || c.altHeld();

export const pixelKeyRules: readonly KeyRule<PixelKeyContext>[] = [
  { name: "altHeld", when: (k) => k.key === "Alt", run: (c) => c.setAltHeld(true), suppress: true },
  { name: "spaceHeld", when: (k) => k.key === " ", run: (c) => c.selection.setSpaceHeld(true), suppress: false },
  {
    name: "readoutMode",
    when: (k, c) => k.key === "Shift" && !k.repeat && magnifierOn(c),
    run: (c) => c.toggleMode(),
    suppress: false,
  },
  { name: "modified", when: (k) => k.ctrl || k.alt || k.meta, run: () => {}, suppress: false },
  {
    name: "copyColor",
    when: (k, c) => keyIs(k, "c") && magnifierOn(c) && c.colorKnown(),
    run: (c) => c.copyColor(),
    suppress: false,
  },
  {
    name: "moveCursor",
    when: (k, c) => Object.hasOwn(CURSOR_STEPS, k.key.toLowerCase()) && c.selection.pointer !== null,
    run: (c, k) => c.moveCursor(...CURSOR_STEPS[k.key.toLowerCase()]),
    suppress: true,
  },
];

export const pixelKeyReleaseRules: readonly KeyRule<PixelKeyContext>[] = [
  { name: "altReleased", when: (k) => k.key === "Alt", run: (c) => c.setAltHeld(false), suppress: false },
  { name: "spaceReleased", when: (k) => k.key === " ", run: (c) => c.selection.setSpaceHeld(false), suppress: false },
];
