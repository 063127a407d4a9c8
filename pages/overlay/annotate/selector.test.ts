import { describe, expect, it } from "vitest";
import { applyHistory, EMPTY_HISTORY, type History } from "./history";
import type { Annotation, TextRecord } from "./model";
import { AnnotationSelector } from "./selector";

const style = (width: number) => ({ color: "red", width });

const TEXT: TextRecord = { kind: "text", id: 1, at: { x: 100, y: 100 }, text: "hi", size: 24, angle: 0, w: 100, h: 30, style: style(4) };
const THICK_LINE: Annotation = { kind: "line", id: 2, points: [{ x: 0, y: 300 }, { x: 400, y: 300 }], style: style(8) };
const BIG_RECT: Annotation = { kind: "rect", id: 3, a: { x: 500, y: 0 }, b: { x: 900, y: 400 }, style: style(4) };
const FILLED_MARKER: Annotation = { kind: "marker", id: 4, points: [{ x: 600, y: 100 }, { x: 700, y: 200 }], fill: true, style: style(12) };
const ERASER: Annotation = { kind: "eraser", id: 5, points: [{ x: 200, y: 300 }, { x: 300, y: 300 }], style: style(12) };

function setup(records: Annotation[] = [TEXT, THICK_LINE, BIG_RECT, FILLED_MARKER, ERASER], { scale = 1 } = {}) {
  let history: History = records.reduce((h, record) => applyHistory(h, { op: "push", record }), EMPTY_HISTORY);
  const start = history.past.length;
  const state = { active: true };
  const sel = new AnnotationSelector({
    scale,
    active: () => state.active,
    history: {
      get shapes() {
        return history.present;
      },
      commit(op) {
        history = applyHistory(history, op);
      },
    },
  });
  const at = (x: number, y: number, button: number, shift = false) => ({ view: { x: x / scale, y: y / scale }, image: { x, y }, button, shift });
  const press = (x: number, y: number, button = 0) => sel.press(at(x, y, button));
  const move = (x: number, y: number, shift = false) => sel.move(at(x, y, -1, shift));
  const release = (x: number, y: number) => sel.release(at(x, y, 0));
  const click = (x: number, y: number) => {
    press(x, y);
    release(x, y);
  };
  const steps = () => history.past.length - start;
  const undo = () => (history = applyHistory(history, { op: "undo" }));
  const text = () => history.present.find((r) => r.id === TEXT.id) as TextRecord;
  return { sel, state, press, move, release, click, steps, undo, text };
}

describe("selecting", () => {
  it.each<[string, number, number, number | null, boolean]>([
    ["a click on a text selects it", 150, 110, 1, true],
    ["a click beside a thick line within the tolerance selects it", 200, 310, 2, true],
    ["a click just beyond the tolerance selects nothing", 200, 311, null, false],
    ["a click inside a stroked rectangle away from its outline selects nothing", 800, 300, null, false],
    ["a click inside a filled highlighter selects it over the rectangle under it", 650, 150, 4, true],
    ["an eraser is passed over for what lies under it", 250, 300, 2, true],
  ])("%s", (_, x, y, id, handled) => {
    const { sel, press } = setup();
    expect(press(x, y)).toBe(handled);
    expect(sel.selected?.id ?? null).toBe(id);
  });

  it("of two overlapping annotations the later one is selected", () => {
    const under: Annotation = { ...THICK_LINE, id: 7 };
    const { sel, click } = setup([THICK_LINE, under]);
    click(100, 300);
    expect(sel.selected?.id).toBe(7);
  });

  it.each([
    ["while inactive", true, 0],
    ["with a secondary button", false, 2],
  ])("a press %s is left to the others", (_, inactive, button) => {
    const { sel, state, press } = setup();
    state.active = !inactive;
    expect(press(150, 110, button)).toBe(false);
    expect(sel.selected).toBeNull();
  });

  it("a press on nothing drops the selection", () => {
    const { sel, click } = setup();
    click(200, 300);
    click(10, 10);
    expect(sel.selected).toBeNull();
  });

  it("a non-text record is selected but never transformed", () => {
    const { sel, press, move, release, steps } = setup();
    press(200, 300);
    expect([move(250, 350), release(250, 350), steps(), sel.selected]).toEqual([false, false, 0, THICK_LINE]);
  });
});

describe("deleting", () => {
  it("deletes the selected record as one undo step and clears the selection", () => {
    const { sel, click, steps, undo } = setup();
    click(200, 300);
    sel.deleteSelected();
    expect([sel.selected, sel.shapes.some((r) => r.id === 2), steps()]).toEqual([null, false, 1]);
    undo();
    expect(sel.shapes.some((r) => r.id === 2)).toBe(true);
  });

  it("with nothing selected does nothing", () => {
    const { sel, steps } = setup();
    sel.deleteSelected();
    expect([steps(), sel.shapes.length]).toEqual([0, 5]);
  });
});

describe("transforming a text", () => {
  it("shows a move live and commits it as one undo step that undo takes back", () => {
    const { sel, press, move, release, steps, undo, text } = setup();
    press(150, 110);
    move(170, 140);
    expect([sel.selected, sel.shapes[0]]).toEqual([expect.objectContaining({ at: { x: 120, y: 130 } }), expect.objectContaining({ at: { x: 120, y: 130 } })]);
    expect(text().at).toEqual({ x: 100, y: 100 });
    expect(release(170, 140)).toBe(true);
    expect([text().at, steps()]).toEqual([{ x: 120, y: 130 }, 1]);
    undo();
    expect(text().at).toEqual({ x: 100, y: 100 });
  });

  it.each([
    ["a press and release without movement adds no undo step", [] as [number, number][], 0],
    ["movement back to the start adds one", [[160, 120], [150, 110]] as [number, number][], 1],
  ])("%s", (_, path, count) => {
    const { press, move, release, steps } = setup();
    press(150, 110);
    for (const [x, y] of path) move(x, y);
    expect(release(150, 110)).toBe(true);
    expect(steps()).toBe(count);
  });

  it.each<[string, [number, number], [number, number], Partial<TextRecord>]>([
    ["dragging the bottom-right corner outwards grows it about the top-left", [200, 130], [300, 160], { size: 48, w: 200, h: 60, at: { x: 100, y: 100 } }],
    ["dragging the top-left corner keeps the bottom-right in place", [100, 100], [150, 115], { size: 12, w: 50, h: 15, at: { x: 150, y: 115 } }],
    ["dragging across the opposite corner stops at the smallest size", [200, 130], [0, 0], { size: 8 }],
  ])("%s", (_, corner, to, expected) => {
    const { sel, click, press, move, release, text } = setup();
    click(150, 110);
    press(...corner);
    expect(sel.cursor).toBe("scale");
    move(...to);
    release(...to);
    expect(text()).toMatchObject(expected);
  });

  it.each([
    ["follows the pointer freely", false, Math.atan2(20, 100) + Math.PI / 2],
    ["snaps to 15° steps with Shift", true, (7 * Math.PI) / 12],
  ])("rotating %s about the centre", (_, shift, angle) => {
    const { sel, click, press, move, release, text } = setup();
    click(150, 110);
    press(150, 80);
    expect(sel.cursor).toBe("rotate");
    move(250, 135, shift);
    release(250, 135);
    const r = text();
    expect(r.angle).toBeCloseTo(angle);
    const centre = { x: r.at.x + (r.w / 2) * Math.cos(r.angle) - (r.h / 2) * Math.sin(r.angle), y: r.at.y + (r.w / 2) * Math.sin(r.angle) + (r.h / 2) * Math.cos(r.angle) };
    expect(centre.x).toBeCloseTo(150);
    expect(centre.y).toBeCloseTo(115);
  });

  it("handles are only offered once the text is selected", () => {
    const { sel, press, move, release, text } = setup();
    press(150, 80);
    move(250, 135);
    release(250, 135);
    expect([sel.selected, text().angle]).toEqual([null, 0]);
  });
});

describe("pointer shape", () => {
  it.each<[string, boolean, [number, number], string | null]>([
    ["over the rotation handle", true, [150, 82], "rotate"],
    ["over a corner", true, [203, 127], "scale"],
    ["inside the box", true, [150, 110], "move"],
    ["away from the text", true, [400, 400], null],
    ["while inactive", false, [150, 110], null],
  ])("the hover handle %s", (_, active, [x, y], cursor) => {
    const { sel, state, click, move } = setup();
    click(150, 110);
    state.active = active;
    expect(move(x, y)).toBe(false);
    expect(sel.cursor).toBe(cursor);
  });

  it("clear drops selection, transform and hover", () => {
    const { sel, press, move, release, steps } = setup();
    press(150, 110);
    move(160, 110);
    sel.clear();
    expect([sel.selected, sel.cursor, release(160, 110), steps()]).toEqual([null, null, false, 0]);
  });
});
