// Key presses for the key-rule tests: nothing held unless said.
import type { KeyInput } from "./key_rules";

export const key = (k: string, mods: Partial<KeyInput> = {}): KeyInput => ({
  key: k,
  code: "",
  ctrl: false,
  alt: false,
  shift: false,
  meta: false,
  repeat: false,
  ...mods,
});
