import { describe, expect, it } from "vitest";
import type { Annotation } from "../annotate/model";
import { draftDamage, listDamage } from "./damage";

const style = { color: "red", width: 4 };
const pts = (...xy: number[]) => Array.from({ length: xy.length / 2 }, (_, i) => ({ x: xy[2 * i], y: xy[2 * i + 1] }));
const pen = (...xy: number[]): Annotation => ({ kind: "pen", id: 0, style, points: pts(...xy) });

describe("damage of a stroke in progress", () => {
  it.each<[string, Annotation | null, Annotation | null, [number, number, number, number] | null]>([
    ["nothing before: all of the new record", null, pen(10, 10, 50, 10), [6, 6, 48, 8]],
    ["nothing after: all of the old record", pen(10, 10, 50, 10), null, [6, 6, 48, 8]],
    ["a grown stroke: only from its old end on", pen(0, 0, 500, 0, 500, 300), pen(0, 0, 500, 0, 500, 300, 520, 310), [496, 296, 28, 18]],
    ["a new colour repaints the whole of both", pen(0, 0, 10, 0), { ...pen(0, 0, 10, 0, 20, 0), style: { color: "blue", width: 4 } } as Annotation, [-4, -4, 28, 8]],
    [
      "a snapped stroke replaces its points: both whole",
      pen(0, 0, 5, 5, 9, 2),
      pen(0, 0, 30, 0),
      [-4, -4, 38, 13],
    ],
    [
      "an arrow's head moves with its end",
      { kind: "arrow", id: 0, style, points: pts(0, 0, 100, 0) },
      { kind: "arrow", id: 0, style, points: pts(0, 0, 100, 0, 120, 0) },
      [-20, -20, 160, 40],
    ],
    [
      "a filled area is a rectangle: both whole",
      { kind: "mosaic", id: 0, style, points: pts(0, 0, 100, 50), fill: true },
      { kind: "mosaic", id: 0, style, points: pts(0, 0, 100, 50, 120, 60), fill: true },
      [-4, -4, 128, 68],
    ],
  ])("%s", (_, old, next, expected) => {
    const r = draftDamage(old, next);
    expect(r && [r.x, r.y, r.w, r.h]).toEqual(expected);
  });

  it("an unchanged record needs nothing", () => {
    const same = pen(1, 1);
    expect(draftDamage(same, same)).toBeNull();
  });
});

describe("damage of the finished drawings", () => {
  const a = pen(0, 0, 10, 0);
  const b = pen(100, 100, 110, 100);
  const c = pen(200, 0, 210, 0);
  const b2 = pen(300, 300, 310, 300);
  it.each<[string, Annotation[], Annotation[], "none" | "all" | [number, number, number, number]]>([
    ["the same list", [a, b], [a, b], "none"],
    ["one added on top", [a], [a, b], [96, 96, 18, 8]],
    ["the top one taken off by an undo", [a, b], [a], [96, 96, 18, 8]],
    ["one replaced in place covers where it was and is", [a, b, c], [a, b2, c], [96, 96, 218, 208]],
    ["one deleted from the middle", [a, b, c], [a, c], "all"],
    ["everything cleared", [a, b], [], [-4, -4, 118, 108]],
  ])("%s", (_, old, next, expected) => {
    const d = listDamage(old, next);
    expect(typeof d === "string" ? d : [d.x, d.y, d.w, d.h]).toEqual(expected);
  });
});
