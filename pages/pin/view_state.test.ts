import { describe, expect, it } from "vitest";
import { changeOpacity, INITIAL_VIEW, turn } from "./view_state";

const at = (opacity: number) => ({ ...INITIAL_VIEW, opacity });

describe("pin opacity", () => {
  it.each([
    ["a step down from opaque", 1, -0.1, 0.9],
    ["steps add without drift", 0.3, 0.1, 0.4],
    ["the floor holds", 0.1, -0.1, 0.1],
    ["a large step stops at the floor", 0.5, -2, 0.1],
    ["the ceiling holds", 1, 0.1, 1],
    ["a tiny step down rounds back", 0.5, -0.004, 0.5],
    ["a tiny step up rounds back", 0.5, 0.004, 0.5],
    ["past half a hundredth rounds up", 0.5, 0.006, 0.51],
  ])("%s", (_, from, delta, expected) => {
    expect(changeOpacity(at(from), delta).opacity).toBe(expected);
  });
});

describe("pin quarter turns", () => {
  it.each([
    [0, 1, 1],
    [3, 1, 0],
    [0, -1, 3],
    [2, -1, 1],
  ] as const)("from %i by %i gives %i", (from, by, expected) => {
    expect(turn({ ...INITIAL_VIEW, turns: from }, by).turns).toBe(expected);
  });
});
