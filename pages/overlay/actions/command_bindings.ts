// The overlay's keyboard map and its non-drawing mouse bindings, as ordered rules over an injected context.
import type { Arrow, NudgeKind } from "../nudge";
import { keyIs, runKeyRules, type KeyInput, type KeyRule } from "../key_rules";
import { pixelKeyRules, type PixelKeyContext } from "../pixel_keys";
import type { Phase } from "../selection";
import type { ExportCommand } from "./toolbar_layout";

export interface OverlayInputContext {
  phase(): Phase;
  polylineOpen(): boolean;
  finishPolyline(): void;
  cancelPolyline(): void;
  toolChosen(): boolean;
  setNoTool(): void;
  annotationSelected(): boolean;
  deselect(): void;
  deleteSelected(): void;
  /** Back to `detect`: selection, annotations, history and annotation selection all go. */
  resetToDetect(): void;
  close(): void;
  clearAll(): void;
  undo(): void;
  redo(): void;
  selectAll(): void;
  exportImage(command: ExportCommand): void;
  scrollCapture(): void;
  nudge(kind: NudgeKind, arrow: Arrow): void;
  toggleToolbar(): void;
  toggleVariant(): void;
  widthStep(delta: number): void;
  /** Steps the width when a tool is chosen; false when the wheel meant nothing. */
  wheelWidth(deltaY: number): boolean;
}

const ARROWS: Record<string, Arrow> = { ArrowLeft: "Left", ArrowRight: "Right", ArrowUp: "Up", ArrowDown: "Down" };

const ctrl = (k: KeyInput, letter: string): boolean => k.ctrl && keyIs(k, letter);
const editing = (c: OverlayInputContext): boolean => c.phase() === "editing";

type Rule = KeyRule<OverlayInputContext>;

const always = (name: string, when: (k: KeyInput) => boolean, run: (c: OverlayInputContext) => void): Rule => ({
  name,
  when,
  run,
  suppress: true,
});

const inEditing = (
  name: string,
  when: (k: KeyInput) => boolean,
  run: (c: OverlayInputContext, k: KeyInput) => void,
): Rule => ({ name, when: (k, c) => when(k) && editing(c), run, suppress: true });

/** Tried in order; the first match wins, which is why Ctrl+Shift+Z precedes Ctrl+Z. */
export const overlayKeyRules: readonly Rule[] = [
  always("escape", (k) => k.key === "Escape", (c) => (c.polylineOpen() ? c.cancelPolyline() : c.close())),
  always("clearAll", (k) => ctrl(k, "z") && k.shift, (c) => c.clearAll()),
  always("undo", (k) => ctrl(k, "z"), (c) => c.undo()),
  always("redo", (k) => ctrl(k, "y"), (c) => c.redo()),
  always("selectAll", (k) => ctrl(k, "a"), (c) => c.selectAll()),
  inEditing("copy", (k) => k.key === "Enter" || ctrl(k, "c"), (c) => c.exportImage("copy_image")),
  inEditing("quickSave", (k) => ctrl(k, "s") && k.shift, (c) => c.exportImage("quick_save_image")),
  inEditing("save", (k) => ctrl(k, "s"), (c) => c.exportImage("save_image")),
  inEditing("pin", (k) => ctrl(k, "t"), (c) => c.exportImage("pin_image")),
  inEditing("scrollCapture", (k) => ctrl(k, "l"), (c) => c.scrollCapture()),
  inEditing(
    "nudge",
    (k) => Object.hasOwn(ARROWS, k.key),
    (c, k) => c.nudge(k.ctrl ? "grow" : k.shift ? "shrink" : "move", ARROWS[k.key]),
  ),
  inEditing("deleteSelected", (k) => k.key === "Delete" || k.key === "Backspace", (c) => c.deleteSelected()),
  inEditing("toggleToolbar", (k) => k.key === " ", (c) => c.toggleToolbar()),
  inEditing("toggleVariant", (k) => k.key === "Tab", (c) => c.toggleVariant()),
  inEditing("widthDown", (k) => k.key === "1" || k.key === "[", (c) => c.widthStep(-1)),
  inEditing("widthUp", (k) => k.key === "2" || k.key === "]", (c) => c.widthStep(1)),
];

export interface KeyGate {
  /** An input method is composing. */
  composing: boolean;
  /** The text editor is open and keeps its own keys. */
  textEditorOpen: boolean;
}

export interface KeyOutcome {
  /** Names of the winning rules: the overlay map's first, then the magnifier's. */
  ran: string[];
  suppress: boolean;
}

/** Both tables get the key, so Space in `editing` toggles the toolbar and also counts as held. */
export function handleOverlayKey(k: KeyInput, gate: KeyGate, overlay: OverlayInputContext, pixel: PixelKeyContext): KeyOutcome {
  if (gate.composing || gate.textEditorOpen) return { ran: [], suppress: false };
  const outcome: KeyOutcome = { ran: [], suppress: false };
  const run = <C>(rules: readonly KeyRule<C>[], c: C): void => {
    const rule = runKeyRules(rules, k, c);
    if (rule === null) return;
    outcome.ran.push(rule.name);
    outcome.suppress ||= rule.suppress;
  };
  run(overlayKeyRules, overlay);
  run(pixelKeyRules, pixel);
  return outcome;
}

export type DoubleClickStep = "finishPolyline" | "copy" | "none";

export function doubleClick(c: OverlayInputContext): DoubleClickStep {
  if (c.polylineOpen()) {
    c.finishPolyline();
    return "finishPolyline";
  }
  if (c.toolChosen()) return "none";
  // Double-clicking a window selects it with the first click and copies it with this one.
  c.exportImage("copy_image");
  return "copy";
}

export function middleClick(c: OverlayInputContext): void {
  c.exportImage("pin_image");
}

interface LadderStep {
  name: string;
  when: (c: OverlayInputContext) => boolean;
  run: (c: OverlayInputContext) => void;
}

/** Each right-click takes one step back, so repeated clicks end by closing the overlay. */
export const rightClickLadder: readonly LadderStep[] = [
  { name: "finishPolyline", when: (c) => c.polylineOpen(), run: (c) => c.finishPolyline() },
  { name: "deselect", when: (c) => c.annotationSelected(), run: (c) => c.deselect() },
  { name: "setNoTool", when: (c) => c.toolChosen(), run: (c) => c.setNoTool() },
  { name: "resetToDetect", when: (c) => editing(c), run: (c) => c.resetToDetect() },
  { name: "close", when: () => true, run: (c) => c.close() },
];

/** The caller suppresses the context menu whatever step is taken. */
export function rightClick(c: OverlayInputContext): string {
  const step = rightClickLadder.find((s) => s.when(c))!;
  step.run(c);
  return step.name;
}

/** True when the wheel changed the width, so the view can suppress scrolling. */
export function wheel(c: OverlayInputContext, deltaY: number): boolean {
  return c.toolChosen() && c.wheelWidth(deltaY);
}
