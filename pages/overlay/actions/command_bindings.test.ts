import { describe, expect, it, vi } from "vitest";
import type { Annotation } from "../annotate/model";
import { findRule, type KeyInput } from "../../shared/key_rules";
import type { Phase } from "../selection";
import { doubleClick, handleOverlayKey, overlayKeyRules, rightClick, wheel, type OverlayInputContext } from "./command_bindings";
import { key } from "../../shared/test_keys";
import { pixelContext } from "../test_keys";

interface State {
  phase?: Phase;
  polyline?: boolean;
  tool?: boolean;
  selected?: boolean;
}

const SELECTED: Annotation = { kind: "pen", id: 1, style: { color: "red", width: 2 }, points: [] };

function context(s: State = {}): OverlayInputContext {
  return {
    selection: {
      get phase() {
        return s.phase ?? "editing";
      },
      selectAll: vi.fn(),
      nudge: vi.fn(),
    },
    annotations: {
      get polyline() {
        return s.polyline ?? false;
      },
      get tool() {
        return s.tool ? "pen" : null;
      },
      setTool: vi.fn(),
      finishPolyline: vi.fn(),
      cancelPolyline: vi.fn(),
      undo: vi.fn(),
      redo: vi.fn(),
      toggleVariant: vi.fn(),
      widthStep: vi.fn(),
      wheel: vi.fn(() => true),
    },
    selector: {
      get selected() {
        return s.selected ? SELECTED : null;
      },
      clear: vi.fn(),
      deleteSelected: vi.fn(),
    },
    actions: { exportImage: vi.fn(), scrollCapture: vi.fn(), close: vi.fn() },
    resetToDetect: vi.fn(),
    clearAll: vi.fn(),
    toggleToolbar: vi.fn(),
  };
}

/** What a binding calls, as a path into the context such as "annotations.undo". */
type Target = "resetToDetect" | "clearAll" | "toggleToolbar" | `${"selection" | "annotations" | "selector" | "actions"}.${string}`;

function target(c: OverlayInputContext, path: Target): unknown {
  return path.split(".").reduce<unknown>((at, part) => (at as Record<string, unknown>)[part], c);
}

type Call = [Target, ...unknown[]] | null;

describe("overlay key map", () => {
  it.each<[string, KeyInput, State, Call]>([
    ["Escape with a polyline cancels only the polyline", key("Escape"), { polyline: true }, ["annotations.cancelPolyline"]],
    ["Escape without a polyline closes", key("Escape"), {}, ["actions.close"]],
    ["Escape in detect closes", key("Escape"), { phase: "detect" }, ["actions.close"]],
    ["Ctrl+Shift+Z clears rather than undoes", key("Z", { ctrl: true, shift: true }), {}, ["clearAll"]],
    ["Ctrl+Z undoes", key("z", { ctrl: true }), {}, ["annotations.undo"]],
    ["Ctrl+Z undoes in detect", key("Z", { ctrl: true }), { phase: "detect" }, ["annotations.undo"]],
    ["Ctrl+Y redoes", key("y", { ctrl: true }), {}, ["annotations.redo"]],
    ["Ctrl+A in detect selects all", key("a", { ctrl: true }), { phase: "detect" }, ["selection.selectAll"]],
    ["Enter copies", key("Enter"), {}, ["actions.exportImage", "copy_image"]],
    ["Ctrl+C copies", key("C", { ctrl: true }), {}, ["actions.exportImage", "copy_image"]],
    ["Ctrl+Shift+S quick-saves rather than saves", key("S", { ctrl: true, shift: true }), {}, ["actions.exportImage", "quick_save_image"]],
    ["Ctrl+S saves", key("s", { ctrl: true }), {}, ["actions.exportImage", "save_image"]],
    ["Ctrl+T pins", key("t", { ctrl: true }), {}, ["actions.exportImage", "pin_image"]],
    ["Ctrl+L starts a scroll capture", key("l", { ctrl: true }), {}, ["actions.scrollCapture"]],
    ["an arrow moves the box", key("ArrowLeft"), {}, ["selection.nudge", "move", "Left"]],
    ["Ctrl+arrow grows the box", key("ArrowUp", { ctrl: true, shift: true }), {}, ["selection.nudge", "grow", "Up"]],
    ["Shift+arrow shrinks the box", key("ArrowDown", { shift: true }), {}, ["selection.nudge", "shrink", "Down"]],
    ["Delete removes the selected annotation", key("Delete"), {}, ["selector.deleteSelected"]],
    ["Backspace removes the selected annotation", key("Backspace"), {}, ["selector.deleteSelected"]],
    ["Space toggles the toolbar", key(" "), {}, ["toggleToolbar"]],
    ["Tab switches to the variant", key("Tab"), {}, ["annotations.toggleVariant"]],
    ["1 narrows", key("1"), {}, ["annotations.widthStep", -1]],
    ["[ narrows", key("["), {}, ["annotations.widthStep", -1]],
    ["2 widens", key("2"), {}, ["annotations.widthStep", 1]],
    ["] widens", key("]"), {}, ["annotations.widthStep", 1]],
    ["Enter in detect does nothing", key("Enter"), { phase: "detect" }, null],
    ["Ctrl+C in selecting does nothing", key("c", { ctrl: true }), { phase: "selecting" }, null],
    ["an arrow in detect does nothing", key("ArrowRight"), { phase: "detect" }, null],
    ["Space in detect is not a toolbar key", key(" "), { phase: "detect" }, null],
    ["a plain letter does nothing", key("z"), {}, null],
  ])("%s", (_, input, state, call) => {
    const c = context(state);
    const rule = findRule(overlayKeyRules, input, c);
    if (call === null) {
      expect(rule).toBeNull();
      return;
    }
    rule!.run(c, input);
    const [path, ...args] = call;
    expect(target(c, path)).toHaveBeenCalledWith(...args);
    expect(rule!.suppress).toBe(true);
  });

  it("Escape with a polyline does not close; a second Escape after it is cancelled does", () => {
    const state: State = { polyline: true };
    const c = context(state);
    handleOverlayKey(key("Escape"), { composing: false, textEditorOpen: false }, c, pixelContext());
    expect(c.actions.close).not.toHaveBeenCalled();
    state.polyline = false;
    handleOverlayKey(key("Escape"), { composing: false, textEditorOpen: false }, c, pixelContext());
    expect(c.actions.close).toHaveBeenCalledTimes(1);
  });

  it("Space in editing both toggles the toolbar and counts as held", () => {
    const c = context();
    const pixel = pixelContext();
    const outcome = handleOverlayKey(key(" "), { composing: false, textEditorOpen: false }, c, pixel);
    expect(outcome).toEqual({ ran: ["toggleToolbar", "spaceHeld"], suppress: true });
    expect(c.toggleToolbar).toHaveBeenCalledTimes(1);
    expect(pixel.selection.setSpaceHeld).toHaveBeenCalledWith(true);
  });

  it.each([
    ["an input method is composing", { composing: true, textEditorOpen: false }],
    ["the text editor is open", { composing: false, textEditorOpen: true }],
  ])("ignores keys while %s", (_, gate) => {
    const c = context();
    const pixel = pixelContext();
    expect(handleOverlayKey(key("Enter"), gate, c, pixel)).toEqual({ ran: [], suppress: false });
    expect(handleOverlayKey(key(" "), gate, c, pixel).ran).toEqual([]);
    expect(c.actions.exportImage).not.toHaveBeenCalled();
    expect(pixel.selection.setSpaceHeld).not.toHaveBeenCalled();
  });
});

describe("mouse bindings", () => {
  it.each<[string, State, Target | null]>([
    ["a polyline is finished", { polyline: true, tool: true }, "annotations.finishPolyline"],
    ["with no tool the box is copied", {}, "actions.exportImage"],
    ["with a tool and no polyline nothing happens", { tool: true }, null],
  ])("double-click: %s", (_, state, path) => {
    const c = context(state);
    doubleClick(c);
    if (path === null) expect(c.actions.exportImage).not.toHaveBeenCalled();
    else expect(target(c, path)).toHaveBeenCalled();
    if (path === "actions.exportImage") expect(c.actions.exportImage).toHaveBeenCalledWith("copy_image");
  });

  it.each<[string, State, string, Target]>([
    ["a polyline is finished first", { polyline: true, selected: true, tool: true }, "finishPolyline", "annotations.finishPolyline"],
    ["then the annotation is deselected", { selected: true, tool: true }, "deselect", "selector.clear"],
    ["then the tool is put down", { tool: true }, "setNoTool", "annotations.setTool"],
    ["then editing returns to detect", {}, "resetToDetect", "resetToDetect"],
    ["in detect the overlay closes", { phase: "detect" }, "close", "actions.close"],
    ["while selecting the overlay closes", { phase: "selecting" }, "close", "actions.close"],
  ])("right-click: %s", (_, state, step, path) => {
    const c = context(state);
    expect(rightClick(c)).toBe(step);
    expect(target(c, path)).toHaveBeenCalledTimes(1);
  });

  it("the wheel steps the width only with a tool chosen", () => {
    const idle = context();
    expect(wheel(idle, -1)).toBe(false);
    expect(idle.annotations.wheel).not.toHaveBeenCalled();
    const drawing = context({ tool: true });
    expect(wheel(drawing, -1)).toBe(true);
    expect(drawing.annotations.wheel).toHaveBeenCalledWith(-1);
  });
});
