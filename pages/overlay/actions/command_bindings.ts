// The overlay's keyboard map and its non-drawing mouse bindings, as ordered rules over an injected context.
import type { AnnotationController } from "../annotate/controller";
import type { AnnotationSelector } from "../annotate/selector";
import type { Arrow } from "../nudge";
import { keyIs, runKeyRules, type KeyInput, type KeyRule } from "../../shared/key_rules";
import { pixelKeyRules, type PixelKeyContext } from "../pixel_keys";
import type { RegionSelection } from "../selection";
import type { OverlayActions } from "./export_actions";

/** The editing state's parts the bindings drive, and what it does across several of them. */
export interface OverlayInputContext {
  readonly selection: Pick<RegionSelection, "phase" | "selectAll" | "nudge">;
  readonly annotations: Pick<
    AnnotationController,
    "polyline" | "tool" | "setTool" | "finishPolyline" | "cancelPolyline" | "undo" | "redo" | "toggleVariant" | "widthStep" | "wheel"
  >;
  readonly selector: Pick<AnnotationSelector, "selected" | "clear" | "deleteSelected">;
  readonly actions: Pick<OverlayActions, "exportImage" | "scrollCapture" | "close">;
  /** Back to `detect`: selection, annotations, history and annotation selection all go. */
  resetToDetect(): void;
  clearAll(): void;
  toggleToolbar(): void;
}

const ARROWS: Record<string, Arrow> = { ArrowLeft: "Left", ArrowRight: "Right", ArrowUp: "Up", ArrowDown: "Down" };

const ctrl = (k: KeyInput, letter: string): boolean => k.ctrl && keyIs(k, letter);
const editing = (c: OverlayInputContext): boolean => c.selection.phase === "editing";
const polylineOpen = (c: OverlayInputContext): boolean => c.annotations.polyline;
const toolChosen = (c: OverlayInputContext): boolean => c.annotations.tool !== null;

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
  always("escape", (k) => k.key === "Escape", (c) => (polylineOpen(c) ? c.annotations.cancelPolyline() : void c.actions.close())),
  always("clearAll", (k) => ctrl(k, "z") && k.shift, (c) => c.clearAll()),
  always("undo", (k) => ctrl(k, "z"), (c) => c.annotations.undo()),
  always("redo", (k) => ctrl(k, "y"), (c) => c.annotations.redo()),
  always("selectAll", (k) => ctrl(k, "a"), (c) => c.selection.selectAll()),
  inEditing("copy", (k) => k.key === "Enter" || ctrl(k, "c"), (c) => void c.actions.exportImage("copy_image")),
  inEditing("quickSave", (k) => ctrl(k, "s") && k.shift, (c) => void c.actions.exportImage("quick_save_image")),
  inEditing("save", (k) => ctrl(k, "s"), (c) => void c.actions.exportImage("save_image")),
  inEditing("pin", (k) => ctrl(k, "t"), (c) => void c.actions.exportImage("pin_image")),
  inEditing("scrollCapture", (k) => ctrl(k, "l"), (c) => void c.actions.scrollCapture()),
  inEditing(
    "nudge",
    (k) => Object.hasOwn(ARROWS, k.key),
    (c, k) => c.selection.nudge(k.ctrl ? "grow" : k.shift ? "shrink" : "move", ARROWS[k.key]),
  ),
  inEditing("deleteSelected", (k) => k.key === "Delete" || k.key === "Backspace", (c) => c.selector.deleteSelected()),
  inEditing("toggleToolbar", (k) => k.key === " ", (c) => c.toggleToolbar()),
  inEditing("toggleVariant", (k) => k.key === "Tab", (c) => c.annotations.toggleVariant()),
  inEditing("widthDown", (k) => k.key === "1" || k.key === "[", (c) => c.annotations.widthStep(-1)),
  inEditing("widthUp", (k) => k.key === "2" || k.key === "]", (c) => c.annotations.widthStep(1)),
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
  if (polylineOpen(c)) {
    c.annotations.finishPolyline();
    return "finishPolyline";
  }
  if (toolChosen(c)) return "none";
  // Double-clicking a window selects it with the first click and copies it with this one.
  void c.actions.exportImage("copy_image");
  return "copy";
}

export function middleClick(c: OverlayInputContext): void {
  void c.actions.exportImage("pin_image");
}

interface LadderStep {
  name: string;
  when: (c: OverlayInputContext) => boolean;
  run: (c: OverlayInputContext) => void;
}

/** Each right-click takes one step back, so repeated clicks end by closing the overlay. */
export const rightClickLadder: readonly LadderStep[] = [
  { name: "finishPolyline", when: polylineOpen, run: (c) => c.annotations.finishPolyline() },
  { name: "deselect", when: (c) => c.selector.selected !== null, run: (c) => c.selector.clear() },
  { name: "setNoTool", when: toolChosen, run: (c) => c.annotations.setTool(null) },
  { name: "resetToDetect", when: (c) => editing(c), run: (c) => c.resetToDetect() },
  { name: "close", when: () => true, run: (c) => void c.actions.close() },
];

/** The caller suppresses the context menu whatever step is taken. */
export function rightClick(c: OverlayInputContext): string {
  const step = rightClickLadder.find((s) => s.when(c))!;
  step.run(c);
  return step.name;
}

/** True when the wheel changed the width, so the view can suppress scrolling. */
export function wheel(c: OverlayInputContext, deltaY: number): boolean {
  return toolChosen(c) && c.annotations.wheel(deltaY);
}
