import { describe, expect, it } from "vitest";
import { toImagePoint, type Point } from "../geometry";
import { endGesture, moveGesture, polylineDraft, polylineRecord, snap45, startGesture, type GestureOptions } from "./gestures";
import type { Annotation, Tool } from "./model";

const STYLE = { color: "red", width: 4 };

type Step = [x: number, y: number, shift?: boolean];

/** Press at the first step, move through the middle ones, release at the last; all in view pixels. */
function drive(tool: Tool, steps: Step[], { scale = 1, fill = false } = {}) {
  const opts: GestureOptions = { scale, style: STYLE, fill };
  const at = ([x, y, shift = false]: Step) => ({ view: { x, y }, image: toImagePoint({ x, y }, scale), shift });
  let gesture = startGesture(tool, at(steps[0]))!;
  let draft: Annotation | null = null;
  for (const step of steps.slice(1, -1)) ({ gesture, draft } = moveGesture(gesture, at(step), opts));
  return { ...endGesture(gesture, at(steps[steps.length - 1]), opts, 7), draft };
}

/** Records without the shared fields, rounded so snapped points compare. */
function shape(record: Annotation | null) {
  if (!record) return null;
  const round = (p: Point) => ({ x: Math.round(p.x * 100) / 100, y: Math.round(p.y * 100) / 100 });
  if ("a" in record) return { kind: record.kind, a: round(record.a), b: round(record.b) };
  if ("points" in record) return { kind: record.kind, points: record.points.map(round), ...("fill" in record ? { fill: record.fill } : {}) };
  return record;
}

const p = (x: number, y: number) => ({ x, y });

describe("drag gestures", () => {
  it.each<[string, Tool, Step[], ReturnType<typeof shape>]>([
    ["a rectangle under 2 pixels on both axes makes none", "rect", [[10, 10], [11, 11]], null],
    ["a rectangle 2 pixels wide makes one", "rect", [[10, 10], [12, 11]], { kind: "rect", a: p(10, 10), b: p(12, 11) }],
    ["corners stay as dragged, not normalised", "ellipse", [[50, 50], [60, 60], [20, 30]], { kind: "ellipse", a: p(50, 50), b: p(20, 30) }],
    ["Shift squares a rectangle on the longer axis", "rect", [[10, 10], [4, 30, true]], { kind: "rect", a: p(10, 10), b: p(-10, 30) }],
    ["Shift counts a zero axis as positive", "rect", [[10, 10], [10, 30, true]], { kind: "rect", a: p(10, 10), b: p(30, 30) }],
    ["a line ending under 2 pixels from its start makes none after a long trip", "line", [[10, 10], [80, 80], [11, 11]], null],
    ["Shift snaps a line to 0°", "line", [[0, 0], [10, 3], [10, 3, true]], { kind: "line", points: [p(0, 0), p(10.44, 0)] }],
    ["Shift snaps an arrow to 45° keeping its length", "arrow", [[0, 0], [-10, 8], [-10, 8, true]], { kind: "arrow", points: [p(0, 0), p(-9.06, 9.06)] }],
    ["a line moved away and back to the press makes none and opens no polyline", "line", [[10, 10], [20, 10], [10, 10]], null],
  ])("%s", (_, tool, steps, expected) => {
    const end = drive(tool, steps);
    expect(shape(end.record)).toEqual(expected);
    expect(end.polylineStart).toBeNull();
    if (end.record) expect(end.record.id).toBe(7);
  });

  it.each<[string, Tool, Step[], number]>([
    ["a click with the line tool", "line", [[10, 10], [10, 10]], 1],
    ["a click with the arrow tool that wobbled under 3 view pixels", "arrow", [[10, 10], [12, 8], [12, 12]], 1],
    ["a wobble that is 4 image pixels but 2 view pixels", "line", [[10, 10], [12, 10], [12, 10]], 2],
  ])("%s opens a polyline at the press instead of a record", (_, tool, steps, scale) => {
    const end = drive(tool, steps, { scale });
    expect(end.record).toBeNull();
    expect(end.draft).toBeNull();
    expect(end.polylineStart).toEqual(toImagePoint({ x: steps[0][0], y: steps[0][1] }, scale));
  });

  it("previews the shape once the pointer has moved", () => {
    const end = drive("rect", [[10, 10], [20, 25], [20, 25]]);
    expect(end.draft).toMatchObject({ id: 0, a: p(10, 10), b: p(20, 25), style: STYLE });
  });
});

describe("brush gestures", () => {
  it.each<[string, Tool, Step[], { scale?: number; fill?: boolean }, ReturnType<typeof shape>]>([
    ["a pen click makes a one-point record", "pen", [[5, 5], [5, 5]], {}, { kind: "pen", points: [p(5, 5)] }],
    ["an eraser click makes a one-point record", "eraser", [[5, 5], [5, 5]], {}, { kind: "eraser", points: [p(5, 5)] }],
    ["a highlighter click in stroke mode makes a one-point record", "marker", [[5, 5], [5, 5]], {}, { kind: "marker", points: [p(5, 5)], fill: false }],
    ["a blur click in stroke mode makes a one-point record", "blur", [[5, 5], [5, 5]], {}, { kind: "blur", points: [p(5, 5)], fill: false }],
    ["a filled mosaic click makes none", "mosaic", [[5, 5], [5, 5]], { fill: true }, null],
    ["a filled mosaic under 2 pixels on both axes makes none", "mosaic", [[5, 5], [6, 6], [6, 6]], { fill: true }, null],
    [
      "a filled highlighter keeps only its first and last corners",
      "marker",
      [[5, 5], [20, 8], [30, 6], [30, 6]],
      { fill: true },
      { kind: "marker", points: [p(5, 5), p(30, 6)], fill: true },
    ],
    [
      "points closer than one view pixel to the last are skipped",
      "pen",
      [[10, 10], [10.4, 10], [11, 10], [11, 10]],
      { scale: 2 },
      { kind: "pen", points: [p(20, 20), p(22, 20)] },
    ],
    [
      "Shift makes a straight snapped stroke and releasing it continues freehand",
      "pen",
      [[0, 0], [5, 5], [10, 1, true], [20, 5], [20, 5]],
      {},
      { kind: "pen", points: [p(0, 0), p(10.05, 0), p(20, 5)] },
    ],
  ])("%s", (_, tool, steps, options, expected) => {
    expect(shape(drive(tool, steps, options).record)).toEqual(expected);
  });
});

describe("polylines", () => {
  it.each<[string, Tool, Point[], number, ReturnType<typeof shape>]>([
    ["vertices within 3 view pixels (inclusive) of the last kept one are dropped", "line", [p(0, 0), p(3, 0), p(10, 0), p(10, 2)], 1, { kind: "line", points: [p(0, 0), p(10, 0)] }],
    ["the merge distance grows with the scale", "arrow", [p(0, 0), p(6, 0), p(13, 0)], 2, { kind: "arrow", points: [p(0, 0), p(13, 0)] }],
    ["a double-click's duplicate vertices vanish", "arrow", [p(0, 0), p(40, 0), p(40, 30), p(40, 30), p(40, 30)], 1, { kind: "arrow", points: [p(0, 0), p(40, 0), p(40, 30)] }],
    ["vertices all within 3 view pixels make none", "line", [p(0, 0), p(2, 2), p(0, 3), p(0, 0)], 1, null],
    ["a single vertex makes none", "line", [p(0, 0)], 1, null],
  ])("%s", (_, tool, points, scale, expected) => {
    expect(shape(polylineRecord(tool, points, scale, STYLE, 3))).toEqual(expected);
  });

  it("previews the open polyline running to the pointer as a draft", () => {
    const draft = polylineDraft("arrow", [p(0, 0), p(40, 0)], p(40, 30), { scale: 1, style: STYLE, fill: false });
    expect(draft).toEqual({ kind: "arrow", id: 0, style: STYLE, points: [p(0, 0), p(40, 0), p(40, 30)] });
  });
});

describe("snapping", () => {
  it.each([
    [p(10, 4), 0],
    [p(10, 5), 45],
    [p(-3, -10), -90],
    [p(-10, 1), 180],
  ])("towards %j lands on %i°", (end, degrees) => {
    const start = p(1, 1);
    const snapped = snap45(start, { x: start.x + end.x, y: start.y + end.y });
    const r = Math.hypot(end.x, end.y);
    expect(snapped.x).toBeCloseTo(start.x + r * Math.cos((degrees * Math.PI) / 180));
    expect(snapped.y).toBeCloseTo(start.y + r * Math.sin((degrees * Math.PI) / 180));
  });
});
