import { describe, expect, it, vi } from "vitest";
import { toImagePoint, type Rect } from "../geometry";
import type { Phase } from "../selection";
import { AnnotationController, measureText } from "./controller";
import type { Annotation, Tool } from "./model";

const BOX: Rect = { x: 100, y: 100, w: 200, h: 200 };

function setup({ scale = 1, phase = "editing" as Phase, box = BOX as Rect | null, measureLine = undefined as ((l: string, s: number) => number) | undefined } = {}) {
  const region = { phase, box };
  const onEditState = vi.fn();
  const onToolChosen = vi.fn();
  const c = new AnnotationController({ scale, region, onEditState, onToolChosen, measureLine });
  const at = (x: number, y: number, button: number, shift = false) => ({ view: { x, y }, image: toImagePoint({ x, y }, scale), button, shift });
  const press = (x: number, y: number, button = 0) => c.press(at(x, y, button));
  const move = (x: number, y: number, shift = false) => c.move(at(x, y, -1, shift));
  const release = (x: number, y: number, shift = false) => c.release(at(x, y, 0, shift));
  const drag = (from: [number, number], to: [number, number]) => {
    press(...from);
    move(...to);
    release(...to);
  };
  const click = (x: number, y: number) => {
    press(x, y);
    release(x, y);
  };
  return { c, region, onEditState, onToolChosen, press, move, release, drag, click };
}

const kinds = (records: readonly Annotation[]) => records.map((r) => `${r.kind}#${r.id}`).join(" ");

describe("tool switching", () => {
  it.each<[string, (c: AnnotationController) => void, Tool | null]>([
    ["choosing a tool selects it", (c) => c.chooseTool("pen"), "pen"],
    ["choosing the current tool again drops it", (c) => (c.chooseTool("pen"), c.chooseTool("pen")), null],
    ["choosing another tool switches", (c) => (c.chooseTool("pen"), c.chooseTool("rect")), "rect"],
    ["the variant of rect is ellipse", (c) => (c.chooseTool("rect"), c.toggleVariant()), "ellipse"],
    ["the variant of arrow is line", (c) => (c.chooseTool("arrow"), c.toggleVariant()), "line"],
    ["the variant of mosaic is blur", (c) => (c.chooseTool("mosaic"), c.toggleVariant()), "blur"],
    ["a tool without a pair stays", (c) => (c.chooseTool("text"), c.toggleVariant()), "text"],
    ["the variant of no tool is no tool", (c) => c.toggleVariant(), null],
  ])("%s", (_, act, tool) => {
    const { c } = setup();
    act(c);
    expect(c.tool).toBe(tool);
  });

  it("clears the annotation selection whenever a tool becomes chosen, not when dropped", () => {
    const { c, onToolChosen } = setup();
    c.chooseTool("pen");
    c.chooseTool("pen");
    c.setTool("rect");
    expect(onToolChosen).toHaveBeenCalledTimes(2);
  });

  it("switching the tool discards an open polyline and its preview", () => {
    const { c, click, move } = setup();
    c.chooseTool("line");
    click(150, 150);
    move(250, 150);
    c.toggleVariant();
    expect([c.polyline, c.draft]).toEqual([false, null]);
    c.finishPolyline();
    expect(c.shapes).toEqual([]);
  });
});

describe("styles", () => {
  it.each<[string, Tool, 0 | 1 | 2, number, number]>([
    ["a pen at the middle width", "pen", 1, 1, 4],
    ["a highlighter is three times as wide", "marker", 0, 1, 6],
    ["a blur is four times as wide", "blur", 2, 1, 32],
    ["widths are in image pixels", "rect", 1, 2, 8],
  ])("%s", (_, tool, index, scale, width) => {
    const { c, drag } = setup({ scale });
    c.chooseTool(tool);
    c.setWidthIndex(index);
    drag([150, 150], [200, 200]);
    expect(c.shapes[0].style.width).toBe(width);
  });

  it.each([
    ["a named ink gives its colour", "blue", "oklch(62% 0.2 255)"],
    ["the custom ink gives the custom colour", "custom", "rgb(0 128 255 / 0.5)"],
  ] as const)("%s", (_, ink, color) => {
    const { c, drag } = setup();
    c.setCustom({ rgb: { r: 0, g: 128, b: 255 }, alpha: 0.5 });
    c.chooseTool("pen");
    c.setInk(ink);
    drag([150, 150], [200, 200]);
    c.setInk("red");
    expect(c.shapes[0].style.color).toBe(color);
  });

  it("the fill flag is shared by mosaic and blur and separate from the highlighter", () => {
    const { c } = setup();
    c.chooseTool("mosaic");
    c.toggleFill();
    c.chooseTool("blur");
    const blur = c.fill;
    c.chooseTool("marker");
    expect([blur, c.fill]).toEqual([true, false]);
  });

  it.each([
    ["a turn upwards widens", -1, 1, 2],
    ["a turn downwards narrows", 1, 1, 0],
    ["the width stops at the widest", -1, 3, 2],
    ["the width stops at the narrowest", 1, 3, 0],
  ])("%s", (_, delta, turns, index) => {
    const { c } = setup();
    c.chooseTool("pen");
    for (let i = 0; i < turns; i++) expect(c.wheel(delta)).toBe(true);
    expect(c.widthIndex).toBe(index);
  });

  it.each<[string, Tool | null, Phase, Rect | null]>([
    ["without a tool", null, "editing", BOX],
    ["before editing", "pen", "detect", BOX],
    ["without a box", "pen", "editing", null],
  ])("the wheel does nothing %s", (_, tool, phase, box) => {
    const { c } = setup({ phase, box });
    if (tool) c.setTool(tool);
    expect([c.wheel(-1), c.widthIndex]).toEqual([false, 1]);
  });
});

describe("pointer handling", () => {
  it.each<[string, Tool | null, Phase, Rect | null, number, [number, number], boolean]>([
    ["a press inside the box with a tool is taken", "rect", "editing", BOX, 0, [150, 150], true],
    ["a press on the box edge counts as inside", "pen", "editing", BOX, 0, [300, 300], true],
    ["a press outside the box goes to the region selection", "rect", "editing", BOX, 0, [301, 150], false],
    ["a press without a tool is not taken", null, "editing", BOX, 0, [150, 150], false],
    ["a press before editing is not taken", "pen", "selecting", BOX, 0, [150, 150], false],
    ["a secondary press is not taken", "pen", "editing", BOX, 2, [150, 150], false],
  ])("%s", (_, tool, phase, box, button, [x, y], handled) => {
    const { c, press } = setup({ phase, box });
    if (tool) c.setTool(tool);
    expect(press(x, y, button)).toBe(handled);
  });

  it("moves and releases without a gesture are left to the others", () => {
    const { c, move, release } = setup();
    c.chooseTool("rect");
    expect([move(150, 150), release(150, 150)]).toEqual([false, false]);
  });

  it("shows the draft while dragging and commits it on release", () => {
    const { c, press, move, release } = setup();
    c.chooseTool("rect");
    press(150, 150);
    move(200, 180);
    expect(c.draft).toMatchObject({ kind: "rect", id: 0, a: { x: 150, y: 150 }, b: { x: 200, y: 180 } });
    release(210, 190, true);
    expect([c.draft, c.shapes]).toEqual([null, [expect.objectContaining({ id: 1, b: { x: 210, y: 210 } })]]);
  });

  it("ids advance only on a real record", () => {
    const { c, drag, click } = setup();
    c.chooseTool("rect");
    drag([150, 150], [200, 200]);
    click(160, 160);
    drag([150, 150], [151, 151]);
    c.chooseTool("pen");
    click(170, 170);
    expect(kinds(c.shapes)).toBe("rect#1 pen#2");
  });

  it("reports the edit state when it changes", () => {
    const { c, drag, onEditState } = setup();
    c.chooseTool("pen");
    drag([150, 150], [200, 200]);
    drag([150, 150], [200, 210]);
    c.setTool(null);
    c.undo();
    c.undo();
    expect(onEditState.mock.calls.map(([s]) => s)).toEqual([
      { annotated: false, toolActive: true },
      { annotated: true, toolActive: true },
      { annotated: true, toolActive: false },
      { annotated: false, toolActive: false },
    ]);
  });
});

describe("polyline", () => {
  it("a click with the line tool opens a polyline that further presses extend, even outside the box", () => {
    const { c, click, move } = setup();
    c.chooseTool("arrow");
    click(150, 150);
    expect([c.polyline, c.shapes.length]).toEqual([true, 0]);
    click(250, 150);
    click(400, 400);
    move(420, 400);
    expect(c.draft).toMatchObject({ kind: "arrow", id: 0, points: [{ x: 150, y: 150 }, { x: 250, y: 150 }, { x: 400, y: 400 }, { x: 420, y: 400 }] });
    expect(c.takePolyline()).toMatchObject({ kind: "arrow", id: 1, points: [{ x: 150, y: 150 }, { x: 250, y: 150 }, { x: 400, y: 400 }] });
    expect([c.polyline, c.draft, c.shapes.length]).toEqual([false, null, 1]);
  });

  it("releases of polyline clicks are taken", () => {
    const { c, click, release } = setup();
    c.chooseTool("line");
    click(150, 150);
    expect(release(150, 150)).toBe(true);
  });

  it.each<[string, (c: AnnotationController) => unknown, number]>([
    ["finishing a polyline of close vertices makes no record and takes no id", (c) => c.finishPolyline(), 0],
    ["cancelling makes no record", (c) => c.cancelPolyline(), 0],
  ])("%s", (_, end, count) => {
    const { c, click, drag } = setup({ scale: 2 });
    c.chooseTool("line");
    click(150, 150);
    click(152, 152);
    end(c);
    expect([c.polyline, c.shapes.length]).toEqual([false, count]);
    drag([150, 150], [200, 200]);
    expect(c.shapes[0].id).toBe(1);
  });

  it("taking with no polyline open gives nothing", () => {
    const { c } = setup();
    c.chooseTool("line");
    expect(c.takePolyline()).toBeNull();
  });
});

describe("text entry", () => {
  it.each([
    ["commits at the press point shifted by the border and glyph gap", "hi", 1, { at: { x: 151, y: 154 }, size: 24, w: 48, h: 30 }],
    ["keeps line breaks and measures the longest line", "a\nbcd\n", 1, { text: "a\nbcd\n", w: 72, h: 90 }],
    ["works in image pixels", "가", 2, { at: { x: 302, y: 308 }, size: 48, w: 48, h: 60 }],
  ])("%s", (_, text, scale, expected) => {
    const { c, press } = setup({ scale });
    c.chooseTool("text");
    press(150, 150);
    c.commitText(text);
    expect(c.shapes).toEqual([expect.objectContaining({ kind: "text", id: 1, angle: 0, ...expected })]);
    expect(c.text).toBeNull();
  });

  it.each([
    ["blank text is discarded", (c: AnnotationController) => c.commitText(" \n\t ")],
    ["cancelling discards", (c: AnnotationController) => c.cancelText()],
  ])("%s", (_, end) => {
    const { c, press } = setup();
    c.chooseTool("text");
    press(150, 150);
    end(c);
    expect([c.text, c.shapes.length]).toEqual([null, 0]);
  });

  it("a press while the editor is open keeps the first position", () => {
    const { c, press } = setup();
    c.chooseTool("text");
    press(150, 150);
    expect(press(200, 200)).toBe(true);
    expect(c.text).toEqual({ view: { x: 150, y: 150 }, image: { x: 150, y: 150 } });
  });

  it("uses the measurer when there is one", () => {
    expect(measureText("ab\nc", 10, (line, size) => line.length * size * 0.5)).toEqual({ w: 10, h: 25 });
  });
});

describe("history", () => {
  it.each<[string, (c: AnnotationController) => void, string, boolean, boolean]>([
    ["undo takes back the last record", (c) => c.undo(), "rect#1", true, true],
    ["redo brings it back", (c) => (c.undo(), c.redo()), "rect#1 rect#2", true, false],
    ["clearing all leaves nothing to undo", (c) => c.clearAll(), "", false, false],
    ["a delete is one step", (c) => c.commit({ op: "delete", id: 1 }), "rect#2", true, false],
  ])("%s", (_, act, shapes, undo, redo) => {
    const { c, drag } = setup();
    c.chooseTool("rect");
    drag([150, 150], [200, 200]);
    drag([160, 160], [210, 210]);
    act(c);
    expect([kinds(c.shapes), c.canUndo, c.canRedo]).toEqual([shapes, undo, redo]);
  });

  it("reset empties drawings and tool but keeps colour, width and fill", () => {
    const { c, drag, click } = setup();
    c.chooseTool("marker");
    c.setInk("green");
    c.setWidthIndex(2);
    c.toggleFill();
    drag([150, 150], [200, 200]);
    c.chooseTool("line");
    click(150, 150);
    c.reset();
    expect([c.tool, c.shapes.length, c.canUndo, c.polyline, c.ink, c.widthIndex]).toEqual([null, 0, false, false, "green", 2]);
    c.chooseTool("marker");
    expect(c.fill).toBe(true);
  });
});
