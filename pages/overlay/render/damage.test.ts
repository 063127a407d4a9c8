import { describe, expect, it } from "vitest";
import type { Annotation } from "../annotate/model";
import { draftChange, listDamage } from "./damage";

const style = { color: "red", width: 4 };
const pts = (...xy: number[]) => Array.from({ length: xy.length / 2 }, (_, i) => ({ x: xy[2 * i], y: xy[2 * i + 1] }));
const pen = (...xy: number[]): Annotation => ({ kind: "pen", id: 0, style, points: pts(...xy) });

type Expected = "none" | ["add", number[]] | ["repaint", [number, number, number, number]];

function outcome(old: Annotation | null, next: Annotation | null): Expected {
  const c = draftChange(old, next);
  if (c.kind === "none") return "none";
  if (c.kind === "add") return ["add", (c.record as { points: { x: number; y: number }[] }).points.flatMap((p) => [p.x, p.y])];
  return ["repaint", [c.area.x, c.area.y, c.area.w, c.area.h]];
}

describe("catching up with a stroke in progress", () => {
  const translucent = { color: "rgb(255 0 0 / 0.5)", width: 4 };
  const mosaic = (...xy: number[]): Annotation => ({ kind: "mosaic", id: 0, style, points: pts(...xy), fill: false });
  const marker = (...xy: number[]): Annotation => ({ kind: "marker", id: 0, style, points: pts(...xy), fill: false });
  it.each<[string, Annotation | null, Annotation | null, Expected]>([
    ["a finished stroke clears its bounds", pen(1, 1), null, ["repaint", [-3, -3, 8, 8]]],
    ["a first record repaints its bounds", null, pen(10, 10, 50, 10), ["repaint", [6, 6, 48, 8]]],
    ["an opaque grown stroke adds its new segments and the one before", pen(0, 0, 5, 0, 9, 0), pen(0, 0, 5, 0, 9, 0, 20, 3), ["add", [5, 0, 9, 0, 20, 3]]],
    ["a one-point stroke that grew adds from its start", mosaic(7, 7), mosaic(7, 7, 9, 9), ["add", [7, 7, 9, 9]]],
    ["a grown highlighter repaints: overlaps must not darken", marker(0, 0, 10, 0), marker(0, 0, 10, 0, 20, 0), ["repaint", [-4, -4, 28, 8]]],
    [
      "a grown see-through pen repaints",
      { ...pen(0, 0, 10, 0), style: translucent },
      { ...pen(0, 0, 10, 0, 20, 0), style: translucent },
      ["repaint", [-4, -4, 28, 8]],
    ],
    ["a snapped stroke replaces its points", pen(0, 0, 5, 5, 9, 2), pen(0, 0, 30, 0), ["repaint", [-4, -4, 38, 13]]],
    [
      "an arrow's head moves with its end",
      { kind: "arrow", id: 0, style, points: pts(0, 0, 100, 0) },
      { kind: "arrow", id: 0, style, points: pts(0, 0, 100, 0, 120, 0) },
      ["repaint", [-20, -20, 160, 40]],
    ],
    [
      "a filled area is a rectangle",
      { kind: "mosaic", id: 0, style, points: pts(0, 0, 100, 50), fill: true },
      { kind: "mosaic", id: 0, style, points: pts(0, 0, 100, 60), fill: true },
      ["repaint", [-4, -4, 108, 68]],
    ],
  ])("%s", (_, old, next, expected) => {
    expect(outcome(old, next)).toEqual(expected);
  });

  it("an unchanged record needs nothing", () => {
    const same = pen(1, 1);
    expect(outcome(same, same)).toBe("none");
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
