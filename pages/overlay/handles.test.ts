import { describe, expect, it } from "vitest";
import { dragBox, hasAnchors, hitHandle } from "./handles";
import { grow, move, shrink, type Arrow } from "./nudge";

const BOUNDS = { w: 1000, h: 800 };

describe("anchors", () => {
  it.each([
    [1, 80, 200, false],
    [1, 81, 81, true],
    [1, 200, 80, false],
    [2, 160, 400, false],
    [2, 161, 161, true],
    [1.5, 121, 121, true],
  ])("at scale %d a %i × %i box has handles: %s", (scale, w, h, expected) => {
    expect(hasAnchors({ x: 0, y: 0, w, h }, scale)).toBe(expected);
  });
});

describe("handle hit test", () => {
  const big = { x: 100, y: 100, w: 200, h: 100 };
  const small = { x: 100, y: 100, w: 50, h: 50 };
  it.each([
    ["the nw corner", big, [100, 100], 1, "nw"],
    ["6 pixels off the se corner", big, [306, 206], 1, "se"],
    ["7 pixels off the se corner", big, [307, 200], 1, null],
    ["the top midpoint", big, [200, 96], 1, "n"],
    ["the right midpoint", big, [300, 150], 1, "e"],
    ["tolerance in view pixels at scale 2", { x: 100, y: 100, w: 400, h: 400 }, [88, 88], 2, "nw"],
    ["inside, away from handles", big, [150, 150], 1, "move"],
    ["on the edge of a box without handles", small, [150, 150], 1, "move"],
    ["just outside a box without handles", small, [97, 100], 1, null],
  ] as const)("at %s gives %s", (_, box, [x, y], scale, expected) => {
    expect(hitHandle(box, { x, y }, scale)).toBe(expected);
  });
});

describe("handle drags", () => {
  const box = { x: 100, y: 100, w: 200, h: 100 };
  it.each([
    ["se grows both ways", "se", 10, 20, { x: 100, y: 100, w: 210, h: 120 }],
    ["n ignores dx", "n", 50, -30, { x: 100, y: 70, w: 200, h: 130 }],
    ["nw across both edges flips both", "nw", 250, 150, { x: 300, y: 200, w: 50, h: 50 }],
    ["e beyond the image clamps", "e", 5000, 0, { x: 100, y: 100, w: 900, h: 100 }],
    ["move clamps at the top-left", "move", -500, -500, { x: 0, y: 0, w: 200, h: 100 }],
  ] as const)("%s", (_, handle, dx, dy, expected) => {
    expect(dragBox(handle, box, dx, dy, BOUNDS)).toEqual(expected);
  });
});

describe("keyboard nudging", () => {
  const box = { x: 10, y: 20, w: 30, h: 40 };
  it.each<[string, (arrow: Arrow) => ReturnType<typeof move>, Arrow, object]>([
    ["move", (a) => move(box, a, BOUNDS), "Left", { x: 9, y: 20, w: 30, h: 40 }],
    ["move", (a) => move(box, a, BOUNDS), "Down", { x: 10, y: 21, w: 30, h: 40 }],
    ["move at the edge", (a) => move({ x: 0, y: 0, w: 5, h: 5 }, a, BOUNDS), "Up", { x: 0, y: 0, w: 5, h: 5 }],
    ["grow", (a) => grow(box, a, BOUNDS), "Up", { x: 10, y: 19, w: 30, h: 41 }],
    ["grow", (a) => grow(box, a, BOUNDS), "Right", { x: 10, y: 20, w: 31, h: 40 }],
    ["grow at the edge", (a) => grow({ x: 995, y: 0, w: 5, h: 5 }, a, BOUNDS), "Right", { x: 995, y: 0, w: 5, h: 5 }],
    ["shrink", (a) => shrink(box, a), "Right", { x: 11, y: 20, w: 29, h: 40 }],
    ["shrink", (a) => shrink(box, a), "Left", { x: 10, y: 20, w: 29, h: 40 }],
    ["shrink", (a) => shrink(box, a), "Down", { x: 10, y: 21, w: 30, h: 39 }],
    ["shrink", (a) => shrink(box, a), "Up", { x: 10, y: 20, w: 30, h: 39 }],
    ["shrink a 1 × 1 box", (a) => shrink({ x: 5, y: 5, w: 1, h: 1 }, a), "Right", { x: 5, y: 5, w: 1, h: 1 }],
    ["shrink a 1 × 1 box", (a) => shrink({ x: 5, y: 5, w: 1, h: 1 }, a), "Down", { x: 5, y: 5, w: 1, h: 1 }],
  ])("%s with %s", (_, nudge, arrow, expected) => {
    expect(nudge(arrow)).toEqual(expected);
  });

  it("shrinking repeatedly stops at 1 × 1", () => {
    let b = { x: 0, y: 0, w: 3, h: 2 };
    for (let i = 0; i < 5; i++) b = shrink(shrink(b, "Right"), "Down");
    expect(b).toEqual({ x: 2, y: 1, w: 1, h: 1 });
  });
});
