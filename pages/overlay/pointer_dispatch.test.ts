import { describe, expect, it } from "vitest";

import { pendingPress } from "./pointer_dispatch";

describe("a press caught before the page was shown", () => {
  it.each([
    ["this page's press", { label: "overlay-0", x: 10, y: 20, released: false }, { image: { x: 10, y: 20 }, released: false }],
    ["a click", { label: "overlay-0", x: 0, y: 0, released: true }, { image: { x: 0, y: 0 }, released: true }],
    ["another page's", { label: "overlay-1", x: 10, y: 20, released: false }, null],
    ["fractional", { label: "overlay-0", x: 1.5, y: 20, released: false }, null],
    ["no release flag", { label: "overlay-0", x: 1, y: 2 }, null],
    ["not an object", "overlay-0", null],
    ["null", null, null],
  ])("%s", (_name, payload, expected) => {
    expect(pendingPress(payload, "overlay-0")).toEqual(expected);
  });
});
