import { describe, expect, it, vi } from "vitest";
import { toImagePoint, type Rect } from "./geometry";
import { RegionSelection, type EditState } from "./selection";

const BOUNDS = { w: 1000, h: 800 };
const FULL = { x: 0, y: 0, w: 1000, h: 800 };
const WINDOW_A: Rect = { x: 100, y: 100, w: 300, h: 200 };
const BEHIND_A: Rect = { x: 50, y: 50, w: 500, h: 500 };

function setup(scale = 1, windows: Rect[] = [WINDOW_A, BEHIND_A]) {
  const starts = vi.fn();
  const sel = new RegionSelection({ bounds: BOUNDS, windows, scale, onSelectionStart: starts });
  const at = (x: number, y: number, button: number) => ({ view: { x, y }, image: toImagePoint({ x, y }, scale), button });
  const press = (x: number, y: number) => sel.press(at(x, y, 0));
  const move = (x: number, y: number) => sel.move(at(x, y, -1));
  const release = (x: number, y: number) => sel.release(at(x, y, 0));
  const click = (x: number, y: number) => {
    press(x, y);
    release(x, y);
  };
  const drag = (from: [number, number], to: [number, number]) => {
    press(...from);
    move(...to);
    release(...to);
  };
  return { sel, starts, press, move, release, click, drag };
}

describe("window detection", () => {
  it.each([
    ["the front-most window containing the point", [150, 150], WINDOW_A, false],
    ["the window behind when the point is on the front one's right edge", [400, 150], BEHIND_A, false],
    ["a window's top-left corner itself", [100, 100], WINDOW_A, false],
    ["the full image where no window lies", [900, 700], FULL, true],
  ])("a click picks %s", (_, [x, y], box, fallback) => {
    const t = setup();
    t.click(x, y);
    expect(t.sel.phase).toBe("editing");
    expect(t.sel.box).toEqual(box);
    expect(t.sel.fallback).toBe(fallback);
    expect(t.starts).toHaveBeenCalledTimes(1);
  });

  it("outlines the window under the pointer while detecting, and nothing after the pointer leaves", () => {
    const t = setup();
    t.move(150, 150);
    expect(t.sel.hover).toEqual(WINDOW_A);
    t.sel.leave();
    expect(t.sel.hover).toBeNull();
    expect(t.sel.pointer).toBeNull();
  });
});

describe("click versus drag", () => {
  // Scale 2 makes view and image distances differ: the threshold is in view pixels.
  it.each([
    [2, 0, "detect", "click"],
    [0, -2, "detect", "click"],
    [2, 2, "detect", "click"],
    [3, 0, "selecting", "drag"],
    [0, 3, "selecting", "drag"],
    [-3, 2, "selecting", "drag"],
  ])("moving (%i, %i) view pixels leaves the phase %s: a %s", (dx, dy, phase, kind) => {
    const t = setup(2);
    t.press(100, 100);
    t.move(100 + dx, 100 + dy);
    expect(t.sel.phase).toBe(phase);
    expect(t.starts).toHaveBeenCalledTimes(kind === "drag" ? 1 : 0);
    t.release(100 + dx, 100 + dy);
    if (kind === "click") expect(t.sel.box).toEqual(WINDOW_A);
    else expect(t.sel.box).not.toEqual(WINDOW_A);
  });

  it.each([
    [[10, 10], [13, 13], { x: 10, y: 10, w: 3, h: 3 }],
    [[13, 13], [10, 10], { x: 10, y: 10, w: 3, h: 3 }],
    [[990, 790], [1200, 900], { x: 990, y: 790, w: 10, h: 10 }],
  ])("a drag from %j to %j selects %j", (from, to, box) => {
    const t = setup(1, []);
    t.drag(from as [number, number], to as [number, number]);
    expect(t.sel.phase).toBe("editing");
    expect(t.sel.box).toEqual(box);
    expect(t.sel.fallback).toBe(false);
  });

  it.each([
    ["too narrow", [10, 10], [12, 40]],
    ["too low", [10, 10], [40, 12]],
  ])("a drag that ends %s returns to detect", (_, from, to) => {
    const t = setup();
    t.press(from[0], from[1]);
    t.move(to[0] + 20, to[1] + 20);
    t.release(to[0], to[1]);
    expect(t.sel.phase).toBe("detect");
    expect(t.sel.box).toBeNull();
    expect(t.sel.pointer).toBeNull();
  });

  it("announces a drag once, however often it moves", () => {
    const t = setup();
    t.press(10, 10);
    for (let i = 0; i < 5; i++) t.move(20 + i, 20 + i);
    expect(t.starts).toHaveBeenCalledTimes(1);
  });

  it("moves the rectangle being drawn while Space is held, keeping its size", () => {
    const t = setup(1, []);
    t.press(100, 100);
    t.move(200, 200);
    t.sel.setSpaceHeld(true);
    t.move(250, 220);
    expect(t.sel.box).toEqual({ x: 150, y: 120, w: 100, h: 100 });
    t.sel.setSpaceHeld(false);
    t.move(300, 300);
    t.release(300, 300);
    expect(t.sel.box).toEqual({ x: 150, y: 120, w: 150, h: 180 });
  });
});

describe("handles", () => {
  const box = { x: 100, y: 100, w: 200, h: 200 };
  const editing = (scale = 1) => {
    const t = setup(scale, []);
    t.sel.preselect(box);
    return t;
  };

  it.each([
    ["past the right edge flips the box", [400, 200], { x: 300, y: 100, w: 100, h: 200 }],
    ["past the image edge clamps it", [1500, 200], { x: 300, y: 100, w: 700, h: 200 }],
    ["left of the image clamps it at 0", [-50, 200], { x: 0, y: 100, w: 300, h: 200 }],
    ["onto the right edge leaves it 0 wide", [300, 200], { x: 300, y: 100, w: 0, h: 200 }],
  ])("dragging the w handle %s", (_, [x, y], expected) => {
    const t = editing();
    t.press(100, 200);
    expect(t.sel.dragging).toBe("handle");
    t.move(x, y);
    expect(t.sel.box).toEqual(expected);
    t.release(x, y);
    expect(t.sel.box).toEqual(expected);
    expect(t.sel.phase).toBe("editing");
  });

  it.each([
    [[150, 150], [250, 180], { x: 200, y: 130, w: 200, h: 200 }],
    [[150, 150], [2000, -500], { x: 800, y: 0, w: 200, h: 200 }],
  ])("dragging inside from %j to %j moves the box inside the image", (from, to, expected) => {
    const t = editing();
    t.drag(from as [number, number], to as [number, number]);
    expect(t.sel.box).toEqual(expected);
  });

  it("a box of 80 view pixels has no handles but still moves", () => {
    const t = setup(2, []);
    t.sel.preselect({ x: 100, y: 100, w: 160, h: 400 });
    expect(t.sel.anchors).toBe(false);
    t.press(50, 50); // the nw corner, in view pixels
    expect(t.sel.drag).toMatchObject({ kind: "handle", handle: "move" });
    t.move(60, 60);
    expect(t.sel.box).toEqual({ x: 120, y: 120, w: 160, h: 400 });
  });
});

describe("re-detect on a click", () => {
  const none: EditState = { annotated: false, toolActive: false };
  const drawn: EditState = { annotated: true, toolActive: false };
  const tool: EditState = { annotated: false, toolActive: true };
  type Start = "fallback" | "window" | "dragged";
  const start = (t: ReturnType<typeof setup>, kind: Start) => {
    if (kind === "fallback") t.click(900, 700);
    if (kind === "window") t.click(150, 150);
    if (kind === "dragged") t.drag([600, 600], [700, 700]);
  };

  it.each<[string, Start, EditState, [number, number], Rect, boolean]>([
    ["inside the fallback box picks the window there", "fallback", none, [150, 150], WINDOW_A, true],
    ["inside the fallback box with drawings does nothing", "fallback", drawn, [150, 150], FULL, false],
    ["inside a window box does nothing", "window", none, [150, 150], WINDOW_A, false],
    ["inside a dragged box does nothing", "dragged", none, [650, 650], { x: 600, y: 600, w: 100, h: 100 }, false],
    ["outside the box picks anew", "window", none, [900, 700], FULL, true],
    ["outside the box with drawings does nothing", "window", drawn, [900, 700], WINDOW_A, false],
    ["outside the box with a tool chosen does nothing", "window", tool, [900, 700], WINDOW_A, false],
  ])("a click %s", (_, kind, edit, [x, y], expected, announces) => {
    const t = setup();
    start(t, kind);
    t.sel.setEditState(edit);
    t.starts.mockClear();
    t.click(x, y);
    expect(t.sel.box).toEqual(expected);
    expect(t.sel.phase).toBe("editing");
    expect(t.starts).toHaveBeenCalledTimes(announces ? 1 : 0);
  });
});

describe("whole-image and preselected boxes", () => {
  it.each([
    ["select all", (s: RegionSelection) => s.selectAll(), FULL],
    ["a preselection", (s: RegionSelection) => s.preselect({ x: 5, y: 6, w: 7, h: 8 }), { x: 5, y: 6, w: 7, h: 8 }],
  ])("%s enters editing without fallback and announces itself", (_, act, box) => {
    const t = setup();
    t.move(150, 150);
    act(t.sel);
    expect(t.sel).toMatchObject({ phase: "editing", box, hover: null, fallback: false });
    expect(t.starts).toHaveBeenCalledTimes(1);
  });

  it("nudges only a box being edited", () => {
    const t = setup();
    t.sel.nudge("move", "Left");
    expect(t.sel.box).toBeNull();
    t.sel.preselect({ x: 5, y: 6, w: 7, h: 8 });
    t.sel.nudge("grow", "Left");
    expect(t.sel.box).toEqual({ x: 4, y: 6, w: 8, h: 8 });
  });
});
