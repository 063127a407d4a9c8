// Keys while a hotkey is being captured: all of them are taken, none reaches the page's controls.
import type { KeyRule } from "../shared/key_rules";
import { combinationOf } from "./combination";

export interface CaptureTarget {
  endCapture(combination: string | null): void;
}

export const captureKeyRules: readonly KeyRule<CaptureTarget>[] = [
  { name: "cancel", when: (k) => k.code === "Escape", run: (c) => c.endCapture(null), suppress: true },
  {
    name: "combination",
    when: (k) => combinationOf(k) !== null,
    run: (c, k) => c.endCapture(combinationOf(k)),
    suppress: true,
  },
  { name: "keepWaiting", when: () => true, run: () => {}, suppress: true },
];
