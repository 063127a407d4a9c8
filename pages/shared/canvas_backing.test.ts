import { describe, expect, it } from "vitest";
import { backingSize } from "./canvas_backing";

const client = { w: 300, h: 200 };

describe("backing store", () => {
  it.each([
    ["ratio 1", 1, { w: 300, h: 200 }],
    ["ratio 1.25 rounds", 1.25, { w: 375, h: 250 }],
    ["ratio 1.5 on an odd size", 1.5, { w: 452, h: 303 }, { w: 301, h: 201.7 }],
    ["unknown ratio counts as 1", undefined, { w: 300, h: 200 }],
    ["zero ratio counts as 1", 0, { w: 300, h: 200 }],
  ])("backing store with %s", (_, ratio, expected, size = client) => {
    expect(backingSize(size, ratio)).toEqual(expected);
  });
});
