import { describe, expect, it } from "vitest";
import type { Annotation } from "../annotate/model";
import { paintAnnotations, paintRecord, paintSelectionIndicator } from "./paint";
import type { Picture } from "./drawing_surface";
import { BLUR, IMAGE, MOSAIC, fakeContext, names, pts, sources, style, type Call } from "./test_surfaces";

describe("painting one record", () => {
  it("sets the common settings inside save and restore", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "pen", id: 1, style, points: pts(0, 0, 10, 10) }, sources());
    expect(names(log)).toEqual(["save", "=strokeStyle", "=fillStyle", "=lineWidth", "=lineJoin", "=lineCap", "beginPath", "moveTo", "lineTo", "stroke", "restore"]);
    expect(log.slice(1, 6).map((c) => c[1])).toEqual(["red", "red", 4, "round", "round"]);
  });

  it.each<[string, Annotation, Call[]]>([
    ["rect from any corners", { kind: "rect", id: 1, style, a: { x: 30, y: 40 }, b: { x: 10, y: 20 } }, [["rect", 10, 20, 20, 20], ["stroke"]]],
    ["ellipse inscribed in the span", { kind: "ellipse", id: 1, style, a: { x: 10, y: 40 }, b: { x: 30, y: 20 } }, [["ellipse", 20, 30, 10, 10, 0, 0, 2 * Math.PI], ["stroke"]]],
    ["one-point pen as a disc", { kind: "pen", id: 1, style, points: pts(5, 6) }, [["arc", 5, 6, 2, 0, 2 * Math.PI], ["fill"]]],
    ["line through every point", { kind: "line", id: 1, style, points: pts(0, 0, 5, 0, 5, 5) }, [["moveTo", 0, 0], ["lineTo", 5, 0], ["lineTo", 5, 5], ["stroke"]]],
    ["filled highlighter as its rectangle", { kind: "marker", id: 1, style, points: pts(9, 9, 1, 2), fill: true }, [["rect", 1, 2, 8, 7], ["fill"]]],
  ])("paints a %s", (_name, record, expected) => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, record, sources());
    const drawing = log.filter((c) => ["rect", "ellipse", "arc", "moveTo", "lineTo", "stroke", "fill"].includes(c[0]));
    expect(drawing).toEqual(expected);
  });

  it("strokes a highlighter as one path at 0.4 opacity with flat caps", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "marker", id: 1, style, points: pts(0, 0, 50, 50, 50, 0, 0, 50), fill: false }, sources());
    expect(log).toContainEqual(["=globalAlpha", 0.4]);
    expect(log.filter((c) => c[0] === "=lineCap").map((c) => c[1])).toEqual(["round", "butt"]);
    expect(names(log).filter((n) => n === "beginPath" || n === "stroke")).toEqual(["beginPath", "stroke"]);
  });

  it.each<[string, Annotation, Picture]>([
    ["mosaic", { kind: "mosaic", id: 1, style, points: pts(5, 5), fill: false }, MOSAIC],
    ["blur", { kind: "blur", id: 1, style, points: pts(5, 5), fill: false }, BLUR],
    ["eraser", { kind: "eraser", id: 1, style, points: pts(5, 5) }, IMAGE],
  ])("paints a one-point %s as a disc of its picture", (_name, record, source) => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, record, sources());
    const pattern = { pattern: source, repetition: "no-repeat" };
    expect(log).toContainEqual(["=fillStyle", pattern]);
    const lastFill = log.filter((c) => c[0] === "=fillStyle").pop();
    expect(lastFill).toEqual(["=fillStyle", pattern]);
    expect(log).toContainEqual(["arc", 5, 5, 2, 0, 2 * Math.PI]);
  });

  it("asks for the copy of the record's own width", () => {
    const asked: number[] = [];
    const { ctx } = fakeContext();
    paintRecord(ctx, { kind: "mosaic", id: 1, style: { color: "red", width: 16 }, points: pts(0, 0, 9, 9), fill: true }, sources({ mosaic: (w) => (asked.push(w), MOSAIC) }));
    expect(asked).toEqual([16]);
  });

  it("paints nothing where no copy can be made", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "blur", id: 1, style, points: pts(0, 0, 9, 9), fill: true }, sources({ blur: () => null }));
    expect(names(log)).not.toContain("fill");
    expect(names(log).at(-1)).toBe("restore");
  });

  it("fills rotated text line by line at 1.25 × size", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "text", id: 1, style, at: { x: 7, y: 8 }, text: "ab\ncd", size: 20, angle: Math.PI / 2, w: 40, h: 50 }, sources());
    const steps = log.filter((c) => ["translate", "rotate", "=textBaseline", "fillText"].includes(c[0]));
    expect(steps).toEqual([["translate", 7, 8], ["rotate", Math.PI / 2], ["=textBaseline", "top"], ["fillText", "ab", 0, 0], ["fillText", "cd", 0, 25]]);
    expect(log.find((c) => c[0] === "=font")?.[1]).toMatch(/^20px .*sans-serif$/);
  });
});

describe("arrows", () => {
  const hh = 16 * Math.cos(Math.PI / 6);

  it("stops the shaft at the head's base and fills the head after it", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "arrow", id: 1, style, points: pts(0, 0, 100, 0) }, sources());
    const drawing = log.filter((c) => ["moveTo", "lineTo", "stroke", "closePath", "fill"].includes(c[0]));
    expect(drawing.map((c) => c[0])).toEqual(["moveTo", "lineTo", "stroke", "moveTo", "lineTo", "lineTo", "closePath", "fill"]);
    expect(drawing[1][1]).toBeCloseTo(100 - hh, 9);
    expect(drawing[3]).toEqual(["moveTo", 100, 0]);
  });

  it("draws no shaft when shorter than the head", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "arrow", id: 1, style, points: pts(0, 0, 5, 0) }, sources());
    expect(names(log)).not.toContain("stroke");
    expect(names(log)).toContain("fill");
  });

  it("heads only the last segment of a polyline", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "arrow", id: 1, style, points: pts(0, 0, 100, 0, 100, 100) }, sources());
    expect(names(log).filter((n) => n === "fill")).toHaveLength(1);
    const shaft = log.filter((c) => c[0] === "lineTo").slice(0, 2);
    expect(shaft[0]).toEqual(["lineTo", 100, 0]);
    expect(shaft[1][2]).toBeCloseTo(100 - hh, 9);
  });
});

describe("painting a list", () => {
  const records: Annotation[] = [
    { kind: "pen", id: 1, style, points: pts(0, 0, 1, 1) },
    { kind: "rect", id: 2, style, a: { x: 0, y: 0 }, b: { x: 1, y: 1 } },
  ];

  it("clips to the box before any record and keeps records apart", () => {
    const { ctx, log } = fakeContext();
    paintAnnotations(ctx, records, sources(), { clip: { x: 10, y: 20, w: 30, h: 40 } });
    const outline = names(log).filter((n) => ["save", "restore", "clip", "stroke"].includes(n));
    expect(outline).toEqual(["save", "clip", "save", "stroke", "restore", "save", "stroke", "restore", "restore"]);
    expect(log).toContainEqual(["rect", 10, 20, 30, 40]);
  });

  it("clips nothing without a box", () => {
    const { ctx, log } = fakeContext();
    paintAnnotations(ctx, records, sources());
    expect(names(log)).not.toContain("clip");
  });

  it("restores the surface even when a record fails", () => {
    const { ctx, log } = fakeContext();
    const broken = { kind: "pen", id: 1, style, points: null } as unknown as Annotation;
    expect(() => paintAnnotations(ctx, [broken], sources())).toThrow();
    expect(names(log).filter((n) => n === "save").length).toBe(names(log).filter((n) => n === "restore").length);
  });
});

describe("selection indicator", () => {
  const look = { primary: "teal", background: "white" };

  it("outlines a shape's bounding box dashed in view pixels", () => {
    const { ctx, log } = fakeContext();
    paintSelectionIndicator(ctx, { kind: "rect", id: 1, style, a: { x: 10, y: 10 }, b: { x: 50, y: 30 } }, 2, look);
    expect(log).toContainEqual(["setLineDash", [4, 3]]);
    // Bounding box (8, 8, 44, 24) in image pixels.
    expect(log).toContainEqual(["strokeRect", 1.5, 1.5, 27, 17]);
  });

  it("gives a text four solid corner squares and a round handle", () => {
    const { ctx, log } = fakeContext();
    paintSelectionIndicator(ctx, { kind: "text", id: 1, style, at: { x: 0, y: 0 }, text: "x", size: 20, angle: 0, w: 40, h: 20 }, 1, look);
    const afterDash = log.slice(log.findIndex((c) => c[0] === "setLineDash" && (c[1] as number[]).length === 0));
    expect(afterDash.filter((c) => c[0] === "fillRect")).toHaveLength(4);
    expect(afterDash).toContainEqual(["strokeRect", 37.5, -2.5, 5, 5]);
    expect(afterDash).toContainEqual(["arc", 20, -20, 4, 0, 2 * Math.PI]);
  });
});
