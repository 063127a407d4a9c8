import { describe, expect, it } from "vitest";
import type { Point } from "../geometry";
import type { TextRecord } from "./model";
import { textCorners } from "./text_frame";
import { moveText, rotateText, scaleText } from "./transforms";

const p = (x: number, y: number): Point => ({ x, y });
const text: TextRecord = { kind: "text", id: 4, style: { color: "red", width: 0 }, at: p(100, 100), text: "가나", size: 24, angle: 0, w: 60, h: 30 };
const turned: TextRecord = { ...text, angle: Math.PI / 2 };

const round = (v: number) => Math.round(v * 1e6) / 1e6 + 0;
const roundPoint = (q: Point) => ({ x: round(q.x), y: round(q.y) });
const centre = (t: TextRecord) => {
  const c = textCorners(t);
  return roundPoint({ x: (c[0].x + c[2].x) / 2, y: (c[0].y + c[2].y) / 2 });
};
const degrees = (t: TextRecord) => round((t.angle * 180) / Math.PI);

describe("moving a text", () => {
  it("shifts `at` by the pointer's travel and keeps everything else", () => {
    expect(moveText(text, p(110, 110), p(140, 90))).toEqual({ ...text, at: p(130, 80) });
  });
});

describe("scaling a text", () => {
  it.each<[string, TextRecord, number, Point, number]>([
    ["the bottom-right corner dragged along the diagonal to twice the size", text, 2, p(220, 160), 48],
    ["the pointer projected onto the diagonal", text, 2, p(160 + 30, 130 - 60), 24],
    ["the top-left corner dragged outwards", text, 0, p(40, 70), 48],
    ["a turned text's corner dragged in its own frame", turned, 2, p(40, 220), 48],
    ["a shrink below the smallest size", text, 2, p(105, 102), 8],
    ["a drag across the opposite corner", text, 2, p(50, 50), 8],
  ])("%s", (_, record, corner, pointer, size) => {
    const opposite = textCorners(record)[(corner + 2) % 4];
    const scaled = scaleText(record, corner, pointer);
    expect(round(scaled.size)).toBe(size);
    expect([round(scaled.w), round(scaled.h)]).toEqual([round((record.w * size) / record.size), round((record.h * size) / record.size)]);
    expect(roundPoint(textCorners(scaled)[(corner + 2) % 4])).toEqual(roundPoint(opposite));
    expect(scaled.angle).toBe(record.angle);
  });

  it("leaves a box without extent as it is", () => {
    const empty = { ...text, w: 0, h: 0 };
    expect(scaleText(empty, 2, p(300, 300))).toBe(empty);
  });
});

describe("rotating a text", () => {
  it.each<[string, Point, boolean, number]>([
    ["the handle follows the pointer straight up", p(130, 0), false, 0],
    ["pointing right turns a quarter clockwise", p(300, 115), false, 90],
    ["pointing down turns it upside down", p(130, 300), false, 180],
    ["without Shift the angle is free", p(230, 15), false, 45],
    ["with Shift 20° rounds to 15°", p(130 + 100 * Math.sin(Math.PI / 9), 115 - 100 * Math.cos(Math.PI / 9)), true, 15],
    ["with Shift 23° rounds to 30°", p(130 + 100 * Math.sin((23 * Math.PI) / 180), 115 - 100 * Math.cos((23 * Math.PI) / 180)), true, 30],
  ])("%s", (_, pointer, shift, angle) => {
    const rotated = rotateText(text, pointer, shift);
    expect(degrees(rotated)).toBe(angle);
    expect(centre(rotated)).toEqual(centre(text));
    expect([rotated.w, rotated.h, rotated.size]).toEqual([text.w, text.h, text.size]);
  });

  it("turns an already turned text about its centre, not about `at`", () => {
    const rotated = rotateText(turned, p(85, 300), true);
    expect(degrees(rotated)).toBe(180);
    expect(centre(rotated)).toEqual(centre(turned));
  });
});
