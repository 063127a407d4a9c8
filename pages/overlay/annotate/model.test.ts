import { describe, expect, it } from "vitest";
import {
  colorString,
  customColorString,
  fillFor,
  INITIAL_CUSTOM,
  INITIAL_FILL,
  strokeWidth,
  textSize,
  toggleFill,
  variantOf,
  widthStep,
  type Tool,
  type WidthIndex,
} from "./model";

describe("tool variants", () => {
  it.each([
    ["rect", "ellipse"],
    ["ellipse", "rect"],
    ["line", "arrow"],
    ["arrow", "line"],
    ["mosaic", "blur"],
    ["blur", "mosaic"],
    ["pen", "pen"],
    ["text", "text"],
  ] as [Tool, Tool][])("%s turns into %s", (tool, variant) => {
    expect(variantOf(tool)).toBe(variant);
  });
});

describe("colors", () => {
  it.each([
    [{ rgb: { r: 255, g: 0, b: 0 }, alpha: 0.5 }, "rgb(255 0 0 / 0.5)"],
    [{ rgb: { r: 1, g: 2, b: 3 }, alpha: 1.7 }, "rgb(1 2 3 / 1)"],
    [{ rgb: { r: 1, g: 2, b: 3 }, alpha: -0.2 }, "rgb(1 2 3 / 0)"],
  ])("custom colour %j is written %s", (custom, text) => {
    expect(customColorString(custom)).toBe(text);
  });

  it.each([
    ["red", "oklch(62.8% 0.258 29.2)"],
    ["white", "oklch(99% 0 0)"],
    ["custom", "rgb(255 0 0 / 1)"],
  ] as const)("ink %s gives %s", (ink, text) => {
    expect(colorString(ink, INITIAL_CUSTOM)).toBe(text);
  });
});

describe("widths", () => {
  it.each([
    ["pen", 0, 1, 2],
    ["rect", 2, 1, 8],
    ["marker", 1, 1, 12],
    ["eraser", 2, 1, 24],
    ["mosaic", 0, 1, 8],
    ["blur", 2, 2, 64],
    ["arrow", 1, 1.5, 6],
  ] as [Tool, WidthIndex, number, number][])("%s at index %i and scale %d is %d image pixels", (tool, index, scale, width) => {
    expect(strokeWidth(tool, index, scale)).toBe(width);
  });

  it.each([
    [0, 1, 16],
    [2, 2, 72],
  ] as [WidthIndex, number, number][])("text at index %i and scale %d is %d image pixels", (index, scale, size) => {
    expect(textSize(index, scale)).toBe(size);
  });

  it.each([
    [1, 1, 2],
    [2, 1, 2],
    [0, -1, 0],
    [1, -1, 0],
  ] as [WidthIndex, number, number][])("stepping index %i by %i gives %i", (index, delta, next) => {
    expect(widthStep(index, delta)).toBe(next);
  });
});

describe("fill mode", () => {
  it("mosaic and blur share one flag and the highlighter has its own", () => {
    const flags = toggleFill("mosaic", INITIAL_FILL);
    expect([fillFor("mosaic", flags), fillFor("blur", flags), fillFor("marker", flags)]).toEqual([true, true, false]);
  });

  it.each(["pen", "rect", null] as (Tool | null)[])("%s never fills and has no flag to flip", (tool) => {
    const flags = { marker: true, obscure: true };
    expect(fillFor(tool, flags)).toBe(false);
    expect(toggleFill(tool, flags)).toEqual(flags);
  });
});
