// The overlay's keys as ordered rule tables: the first rule whose condition holds wins.

export interface KeyInput {
  key: string;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  /** The Windows (super) key. */
  meta: boolean;
  repeat: boolean;
}

export function keyInput(e: KeyboardEvent): KeyInput {
  return { key: e.key, ctrl: e.ctrlKey, alt: e.altKey, shift: e.shiftKey, meta: e.metaKey, repeat: e.repeat };
}

export interface KeyRule<C> {
  name: string;
  when: (k: KeyInput, c: C) => boolean;
  run: (c: C, k: KeyInput) => void;
  /** Suppress the key's default action when the rule wins. */
  suppress: boolean;
}

export function findRule<C>(rules: readonly KeyRule<C>[], k: KeyInput, c: C): KeyRule<C> | null {
  return rules.find((rule) => rule.when(k, c)) ?? null;
}

const is = (k: KeyInput, letter: string): boolean => k.key.toLowerCase() === letter;

export interface PixelKeyContext {
  altHeld(): boolean;
  setAltHeld(held: boolean): void;
  setSpaceHeld(held: boolean): void;
  magnifierAuto(): boolean;
  colorKnown(): boolean;
  pointerKnown(): boolean;
  toggleMode(): void;
  copyColor(): void;
  moveCursor(dx: number, dy: number): void;
}

const CURSOR_STEPS: Record<string, [number, number]> = { w: [0, -1], a: [-1, 0], s: [0, 1], d: [1, 0] };

const magnifierOn = (c: PixelKeyContext): boolean => c.magnifierAuto() || c.altHeld();

export const pixelKeyRules: readonly KeyRule<PixelKeyContext>[] = [
  { name: "altHeld", when: (k) => k.key === "Alt", run: (c) => c.setAltHeld(true), suppress: true },
  { name: "spaceHeld", when: (k) => k.key === " ", run: (c) => c.setSpaceHeld(true), suppress: false },
  {
    name: "readoutMode",
    when: (k, c) => k.key === "Shift" && !k.repeat && magnifierOn(c),
    run: (c) => c.toggleMode(),
    suppress: false,
  },
  { name: "modified", when: (k) => k.ctrl || k.alt || k.meta, run: () => {}, suppress: false },
  {
    name: "copyColor",
    when: (k, c) => is(k, "c") && magnifierOn(c) && c.colorKnown(),
    run: (c) => c.copyColor(),
    suppress: false,
  },
  {
    name: "moveCursor",
    when: (k, c) => Object.hasOwn(CURSOR_STEPS, k.key.toLowerCase()) && c.pointerKnown(),
    run: (c, k) => c.moveCursor(...CURSOR_STEPS[k.key.toLowerCase()]),
    suppress: true,
  },
];

export const pixelKeyReleaseRules: readonly KeyRule<PixelKeyContext>[] = [
  { name: "altReleased", when: (k) => k.key === "Alt", run: (c) => c.setAltHeld(false), suppress: false },
  { name: "spaceReleased", when: (k) => k.key === " ", run: (c) => c.setSpaceHeld(false), suppress: false },
];
