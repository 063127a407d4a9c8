import { describe, expect, it, vi } from "vitest";
import { findRule, type KeyInput } from "../key_rules";
import type { PixelKeyContext } from "../pixel_keys";
import type { Phase } from "../selection";
import { doubleClick, handleOverlayKey, overlayKeyRules, rightClick, wheel, type OverlayInputContext } from "./command_bindings";
import { key } from "../test_keys";


interface State {
  phase?: Phase;
  polyline?: boolean;
  tool?: boolean;
  selected?: boolean;
}

function context(s: State = {}): OverlayInputContext {
  return {
    phase: () => s.phase ?? "editing",
    polylineOpen: () => s.polyline ?? false,
    toolChosen: () => s.tool ?? false,
    annotationSelected: () => s.selected ?? false,
    finishPolyline: vi.fn(),
    cancelPolyline: vi.fn(),
    setNoTool: vi.fn(),
    deselect: vi.fn(),
    deleteSelected: vi.fn(),
    resetToDetect: vi.fn(),
    close: vi.fn(),
    clearAll: vi.fn(),
    undo: vi.fn(),
    redo: vi.fn(),
    selectAll: vi.fn(),
    exportImage: vi.fn(),
    scrollCapture: vi.fn(),
    nudge: vi.fn(),
    toggleToolbar: vi.fn(),
    toggleVariant: vi.fn(),
    widthStep: vi.fn(),
    wheelWidth: vi.fn(() => true),
  };
}

function pixelContext(): PixelKeyContext {
  return {
    altHeld: () => false,
    magnifierAuto: () => false,
    colorKnown: () => false,
    pointerKnown: () => false,
    setAltHeld: vi.fn(),
    setSpaceHeld: vi.fn(),
    toggleMode: vi.fn(),
    copyColor: vi.fn(),
    moveCursor: vi.fn(),
  };
}

type Call = [keyof OverlayInputContext, ...unknown[]] | null;

describe("overlay key map", () => {
  it.each<[string, KeyInput, State, Call]>([
    ["Escape with a polyline cancels only the polyline", key("Escape"), { polyline: true }, ["cancelPolyline"]],
    ["Escape without a polyline closes", key("Escape"), {}, ["close"]],
    ["Escape in detect closes", key("Escape"), { phase: "detect" }, ["close"]],
    ["Ctrl+Shift+Z clears rather than undoes", key("Z", { ctrl: true, shift: true }), {}, ["clearAll"]],
    ["Ctrl+Z undoes", key("z", { ctrl: true }), {}, ["undo"]],
    ["Ctrl+Z undoes in detect", key("Z", { ctrl: true }), { phase: "detect" }, ["undo"]],
    ["Ctrl+Y redoes", key("y", { ctrl: true }), {}, ["redo"]],
    ["Ctrl+A in detect selects all", key("a", { ctrl: true }), { phase: "detect" }, ["selectAll"]],
    ["Enter copies", key("Enter"), {}, ["exportImage", "copy_image"]],
    ["Ctrl+C copies", key("C", { ctrl: true }), {}, ["exportImage", "copy_image"]],
    ["Ctrl+Shift+S quick-saves rather than saves", key("S", { ctrl: true, shift: true }), {}, ["exportImage", "quick_save_image"]],
    ["Ctrl+S saves", key("s", { ctrl: true }), {}, ["exportImage", "save_image"]],
    ["Ctrl+T pins", key("t", { ctrl: true }), {}, ["exportImage", "pin_image"]],
    ["Ctrl+L starts a scroll capture", key("l", { ctrl: true }), {}, ["scrollCapture"]],
    ["an arrow moves the box", key("ArrowLeft"), {}, ["nudge", "move", "Left"]],
    ["Ctrl+arrow grows the box", key("ArrowUp", { ctrl: true, shift: true }), {}, ["nudge", "grow", "Up"]],
    ["Shift+arrow shrinks the box", key("ArrowDown", { shift: true }), {}, ["nudge", "shrink", "Down"]],
    ["Delete removes the selected annotation", key("Delete"), {}, ["deleteSelected"]],
    ["Backspace removes the selected annotation", key("Backspace"), {}, ["deleteSelected"]],
    ["Space toggles the toolbar", key(" "), {}, ["toggleToolbar"]],
    ["Tab switches to the variant", key("Tab"), {}, ["toggleVariant"]],
    ["1 narrows", key("1"), {}, ["widthStep", -1]],
    ["[ narrows", key("["), {}, ["widthStep", -1]],
    ["2 widens", key("2"), {}, ["widthStep", 1]],
    ["] widens", key("]"), {}, ["widthStep", 1]],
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
    const [method, ...args] = call;
    expect(c[method]).toHaveBeenCalledWith(...args);
    expect(rule!.suppress).toBe(true);
  });

  it("Escape with a polyline does not close; a second Escape after it is cancelled does", () => {
    const state: State = { polyline: true };
    const c = context(state);
    handleOverlayKey(key("Escape"), { composing: false, textEditorOpen: false }, c, pixelContext());
    expect(c.close).not.toHaveBeenCalled();
    state.polyline = false;
    handleOverlayKey(key("Escape"), { composing: false, textEditorOpen: false }, c, pixelContext());
    expect(c.close).toHaveBeenCalledTimes(1);
  });

  it("Space in editing both toggles the toolbar and counts as held", () => {
    const c = context();
    const pixel = pixelContext();
    const outcome = handleOverlayKey(key(" "), { composing: false, textEditorOpen: false }, c, pixel);
    expect(outcome).toEqual({ ran: ["toggleToolbar", "spaceHeld"], suppress: true });
    expect(c.toggleToolbar).toHaveBeenCalledTimes(1);
    expect(pixel.setSpaceHeld).toHaveBeenCalledWith(true);
  });

  it.each([
    ["an input method is composing", { composing: true, textEditorOpen: false }],
    ["the text editor is open", { composing: false, textEditorOpen: true }],
  ])("ignores keys while %s", (_, gate) => {
    const c = context();
    const pixel = pixelContext();
    expect(handleOverlayKey(key("Enter"), gate, c, pixel)).toEqual({ ran: [], suppress: false });
    expect(handleOverlayKey(key(" "), gate, c, pixel).ran).toEqual([]);
    expect(c.exportImage).not.toHaveBeenCalled();
    expect(pixel.setSpaceHeld).not.toHaveBeenCalled();
  });
});

describe("mouse bindings", () => {
  it.each<[string, State, keyof OverlayInputContext | null]>([
    ["a polyline is finished", { polyline: true, tool: true }, "finishPolyline"],
    ["with no tool the box is copied", {}, "exportImage"],
    ["with a tool and no polyline nothing happens", { tool: true }, null],
  ])("double-click: %s", (_, state, method) => {
    const c = context(state);
    doubleClick(c);
    if (method === null) expect(c.exportImage).not.toHaveBeenCalled();
    else expect(c[method]).toHaveBeenCalled();
    if (method === "exportImage") expect(c.exportImage).toHaveBeenCalledWith("copy_image");
  });

  it.each<[string, State, string]>([
    ["a polyline is finished first", { polyline: true, selected: true, tool: true }, "finishPolyline"],
    ["then the annotation is deselected", { selected: true, tool: true }, "deselect"],
    ["then the tool is put down", { tool: true }, "setNoTool"],
    ["then editing returns to detect", {}, "resetToDetect"],
    ["in detect the overlay closes", { phase: "detect" }, "close"],
    ["while selecting the overlay closes", { phase: "selecting" }, "close"],
  ])("right-click: %s", (_, state, step) => {
    const c = context(state);
    expect(rightClick(c)).toBe(step);
    expect(c[step as keyof OverlayInputContext]).toHaveBeenCalledTimes(1);
  });

  it("the wheel steps the width only with a tool chosen", () => {
    const idle = context();
    expect(wheel(idle, -1)).toBe(false);
    expect(idle.wheelWidth).not.toHaveBeenCalled();
    const drawing = context({ tool: true });
    expect(wheel(drawing, -1)).toBe(true);
    expect(drawing.wheelWidth).toHaveBeenCalledWith(-1);
  });
});
