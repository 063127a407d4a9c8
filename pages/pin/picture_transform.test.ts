import { describe, expect, it } from "vitest";
import { pictureTransform, targetSize, type Matrix } from "./picture_transform";
import { INITIAL_VIEW } from "./view_state";

const client = { w: 300, h: 200 };

const apply = (m: Matrix, x: number, y: number) => ({ x: m[0] * x + m[2] * y + m[4] + 0, y: m[1] * x + m[3] * y + m[5] + 0 });

type Corner = "top-left" | "top-right" | "bottom-right" | "bottom-left";

function cornerAt(p: { x: number; y: number }, ratio: number): Corner | string {
  const w = client.w * ratio;
  const h = client.h * ratio;
  const names: Record<string, Corner> = { "0,0": "top-left", [`${w},0`]: "top-right", [`${w},${h}`]: "bottom-right", [`0,${h}`]: "bottom-left" };
  return names[`${p.x},${p.y}`] ?? `(${p.x}, ${p.y})`;
}

describe("picture transform", () => {
  it.each<[number, boolean, boolean, Corner]>([
    [0, false, false, "top-left"],
    [0, true, false, "top-right"],
    [0, false, true, "bottom-left"],
    [0, true, true, "bottom-right"],
    [1, false, false, "top-right"],
    [1, true, false, "top-left"],
    [1, false, true, "bottom-right"],
    [1, true, true, "bottom-left"],
    [2, false, false, "bottom-right"],
    [2, true, false, "bottom-left"],
    [2, false, true, "top-right"],
    [2, true, true, "top-left"],
    [3, false, false, "bottom-left"],
    [3, true, false, "bottom-right"],
    [3, false, true, "top-left"],
    [3, true, true, "top-right"],
  ])("turns %i, flipH %s, flipV %s puts the picture's top-left at the %s", (turns, flipH, flipV, expected) => {
    const view = { ...INITIAL_VIEW, turns, flipH, flipV };
    const target = targetSize(client, view);
    for (const ratio of [1, 2]) {
      const m = pictureTransform(client, ratio, view);
      expect(cornerAt(apply(m, -target.w / 2, -target.h / 2), ratio)).toBe(expected);
      // The opposite corner lands opposite, so the picture covers the whole window.
      const far = cornerAt(apply(m, target.w / 2, target.h / 2), ratio);
      const opposite: Record<Corner, Corner> = { "top-left": "bottom-right", "top-right": "bottom-left", "bottom-right": "top-left", "bottom-left": "top-right" };
      expect(far).toBe(opposite[expected]);
    }
  });

  it.each([
    [0, { w: 300, h: 200 }],
    [1, { w: 200, h: 300 }],
    [2, { w: 300, h: 200 }],
    [3, { w: 200, h: 300 }],
  ])("after %i quarter turns the picture is drawn at %j before turning", (turns, size) => {
    expect(targetSize(client, { ...INITIAL_VIEW, turns })).toEqual(size);
  });
});
