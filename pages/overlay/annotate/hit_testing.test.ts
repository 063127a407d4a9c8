import { describe, expect, it } from "vitest";
import type { Point } from "../geometry";
import { boundingBox, cornerAt, hits, hitTolerance, textHandleAt, topmostHit } from "./hit_testing";
import type { Annotation, TextRecord } from "./model";

const p = (x: number, y: number): Point => ({ x, y });
const style = (width: number) => ({ color: "red", width });

const thickLine: Annotation = { kind: "line", id: 1, style: style(20), points: [p(0, 0), p(100, 0)] };
const dot: Annotation = { kind: "pen", id: 2, style: style(4), points: [p(50, 50)] };
const zigzag: Annotation = { kind: "arrow", id: 3, style: style(2), points: [p(0, 0), p(0, 0), p(100, 100)] };
const frame: Annotation = { kind: "rect", id: 4, style: style(4), a: p(200, 200), b: p(0, 0) };
const ring: Annotation = { kind: "ellipse", id: 5, style: style(4), a: p(0, 0), b: p(200, 100) };
const smallRing: Annotation = { kind: "ellipse", id: 6, style: style(4), a: p(0, 0), b: p(100, 16) };
const filledMarker: Annotation = { kind: "marker", id: 7, style: style(24), points: [p(100, 100), p(0, 0)], fill: true };
const strokeBlur: Annotation = { kind: "blur", id: 8, style: style(32), points: [p(0, 0), p(100, 0)], fill: false };
const eraser: Annotation = { kind: "eraser", id: 9, style: style(12), points: [p(0, 0), p(100, 0)] };
const text: TextRecord = { kind: "text", id: 10, style: style(0), at: p(100, 100), text: "가", size: 24, angle: 0, w: 60, h: 30 };
// Turned a quarter clockwise: the box hangs to the left of `at`, spanning x 70–100 and y 100–160.
const turnedText: TextRecord = { ...text, id: 11, angle: Math.PI / 2 };

describe("hit test of one record with tolerance 6", () => {
  it.each<[string, Annotation, Point, boolean]>([
    ["a thick line within the tolerance beyond its stroke's edge", thickLine, p(50, 16), true],
    ["a thick line just past that", thickLine, p(50, 16.5), false],
    ["a thick line past its end, measured to the end point", thickLine, p(112, 9), true],
    ["a one-point stroke around its point", dot, p(50, 58), true],
    ["a one-point stroke beyond half its width plus the tolerance", dot, p(50, 58.5), false],
    ["a polyline with a zero-length segment, near the start", zigzag, p(-5, 0), true],
    ["a polyline along its diagonal", zigzag, p(60, 55), true],
    ["a stroked rectangle near its outline outside", frame, p(-7, 100), true],
    ["a stroked rectangle near its outline inside", frame, p(193, 100), true],
    ["a stroked rectangle deep inside", frame, p(100, 100), false],
    ["an ellipse on its outline", ring, p(200, 50), true],
    ["an ellipse just outside the widened outline", ring, p(209, 50), false],
    ["an ellipse deep inside", ring, p(100, 50), false],
    ["an ellipse whose small radius is at most the tolerance plus half the stroke, anywhere inside", smallRing, p(50, 8), true],
    ["a filled highlighter anywhere inside", filledMarker, p(50, 50), true],
    ["a filled highlighter at the tolerance past its edge, not half its width", filledMarker, p(106, 50), true],
    ["a filled highlighter beyond the tolerance although within half its width", filledMarker, p(107, 50), false],
    ["a blur stroke like a pen stroke", strokeBlur, p(50, 22), true],
    ["an eraser stroke on its own line", eraser, p(50, 0), false],
    ["a text inside its box", text, p(150, 120), true],
    ["a text within the tolerance of its box", text, p(94, 136), true],
    ["a text beyond the tolerance of its box", text, p(100, 137), false],
    ["a turned text where its box now lies", turnedText, p(80, 150), true],
    ["a turned text where its box lay before turning", turnedText, p(150, 120), false],
  ])("%s: %s", (_, record, point, hit) => {
    expect(hits(record, point, 6)).toBe(hit);
  });

  it("scales the tolerance with the capture", () => {
    expect(hits(thickLine, p(50, 21), hitTolerance(2))).toBe(true);
    expect(hits(thickLine, p(50, 21), hitTolerance(1))).toBe(false);
  });
});

describe("topmost hit", () => {
  const under: Annotation = { kind: "rect", id: 20, style: style(4), a: p(0, 0), b: p(100, 100) };
  const over: Annotation = { kind: "line", id: 21, style: style(4), points: [p(0, 0), p(100, 0)] };
  const erase: Annotation = { kind: "eraser", id: 22, style: style(24), points: [p(0, 0), p(100, 0)] };

  it.each<[string, Annotation[], Point, number | null]>([
    ["the later of two overlapping records", [under, over], p(50, 0), 21],
    ["the earlier one where only it is hit", [under, over], p(0, 50), 20],
    ["the record under an eraser stroke", [under, erase], p(50, 0), 20],
    ["nothing where nothing is hit", [under, over], p(50, 50), null],
    ["nothing in an empty list", [], p(0, 0), null],
  ])("is %s", (_, records, point, id) => {
    expect(topmostHit(records, point, 6)?.id ?? null).toBe(id);
  });
});

describe("bounding box", () => {
  it.each<[string, Annotation, { x: number; y: number; w: number; h: number }]>([
    ["points widened by half the stroke", thickLine, { x: -10, y: -10, w: 120, h: 20 }],
    ["corners dragged backwards, widened", frame, { x: -2, y: -2, w: 204, h: 204 }],
    ["a one-point stroke", dot, { x: 48, y: 48, w: 4, h: 4 }],
    ["a text, unwidened", text, { x: 100, y: 100, w: 60, h: 30 }],
  ])("of %s", (_, record, box) => {
    expect(boundingBox(record)).toEqual(box);
  });

  it("of a turned text holds its four turned corners", () => {
    const box = boundingBox(turnedText);
    expect([box.x, box.y, box.w, box.h].map((v) => Math.round(v * 1e9) / 1e9)).toEqual([70, 100, 30, 60]);
  });
});

describe("text handles", () => {
  it.each<[string, TextRecord, Point, number, number, string | null]>([
    ["the rotation handle above the top edge's middle", text, p(130, 80), 6, 1, "rotate"],
    ["the rotation handle further up at scale 2", text, p(130, 60), 12, 2, "rotate"],
    ["the rotation handle before a corner within reach of both", { ...text, w: 10 }, p(105, 90), 12, 1, "rotate"],
    ["a corner from outside the box", text, p(164, 134), 6, 1, "scale"],
    ["a corner from inside the box", text, p(103, 103), 6, 1, "scale"],
    ["the inside, away from corners", text, p(130, 115), 6, 1, "move"],
    ["nothing just outside an edge, where the box has no tolerance", text, p(130, 131), 6, 1, null],
    ["a turned text's corner where it now lies", turnedText, p(70, 160), 6, 1, "scale"],
    ["a turned text's rotation handle to its right", turnedText, p(120, 130), 6, 1, "rotate"],
  ])("%s", (_, record, point, t, scale, handle) => {
    expect(textHandleAt(record, point, t, scale)).toBe(handle);
  });

  it.each<[Point, number | null]>([
    [p(101, 101), 0],
    [p(160, 100), 1],
    [p(158, 128), 2],
    [p(100, 131), 3],
    [p(130, 115), null],
  ])("the corner grabbed at %j is %s", (point, corner) => {
    expect(cornerAt(text, point, 6)).toBe(corner);
  });
});
