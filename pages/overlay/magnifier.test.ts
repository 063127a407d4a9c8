import { describe, expect, it } from "vitest";
import { colorText, type ReadoutMode } from "./color_text";
import { magnifierScene, magnifierVisible, pixelAt, placeMagnifier, sourceCells } from "./magnifier";
import type { Phase } from "./selection";

const CLIENT = { w: 1920, h: 1080 };

describe("placement", () => {
  it.each([
    ["right and below in open space", [100, 100], [120, 120]],
    ["still right when it just fits", [1780, 100], [1800, 120]],
    ["left near the right edge", [1781, 100], [1641, 120]],
    ["still below when it just fits", [100, 900], [120, 920]],
    ["above near the bottom edge", [100, 901], [120, 721]],
    ["left and above in the bottom-right corner", [1919, 1079], [1779, 899]],
  ])("%s", (_, [x, y], [left, top]) => {
    expect(placeMagnifier({ x, y }, CLIENT)).toEqual({ x: left, y: top });
  });
});

describe("source cells", () => {
  const image = { w: 100, h: 80 };
  it.each([
    ["inside the image", [50, 40], { sx: 43, sy: 33, sw: 15, sh: 15, ox: 0, oy: 0 }],
    ["at the top-left pixel", [0, 0], { sx: 0, sy: 0, sw: 8, sh: 8, ox: 7, oy: 7 }],
    ["at the bottom-right pixel", [99, 79], { sx: 92, sy: 72, sw: 8, sh: 8, ox: 0, oy: 0 }],
    ["just past the right edge", [100, 40], { sx: 93, sy: 33, sw: 7, sh: 15, ox: 0, oy: 0 }],
    ["far outside", [-20, 40], null],
  ])("%s", (_, [x, y], expected) => {
    expect(sourceCells({ x, y }, image)).toEqual(expected);
  });
});

describe("visibility", () => {
  it.each<[string, boolean, boolean, Phase, "handle" | "select" | null, boolean, boolean]>([
    ["detect", true, false, "detect", null, false, true],
    ["detect without a pointer", false, false, "detect", null, false, false],
    ["editing at rest", true, false, "editing", null, false, false],
    ["editing at rest with Alt", true, false, "editing", null, true, true],
    ["editing while dragging a handle", true, false, "editing", "handle", false, true],
    ["selecting", true, false, "selecting", "select", false, true],
    ["editing with a tool while dragging", true, true, "editing", "handle", false, false],
    ["editing with a tool and Alt", true, true, "editing", null, true, true],
  ])("%s", (_, pointerKnown, toolActive, phase, dragging, altHeld, shown) => {
    expect(magnifierVisible({ pointerKnown, toolActive, phase, dragging, altHeld })).toBe(shown);
  });
});

describe("color", () => {
  it.each<[ReadoutMode, [number, number, number], string]>([
    ["hex", [255, 128, 0], "#FF8000"],
    ["hex", [0, 10, 171], "#000AAB"],
    ["rgb", [255, 128, 0], "255, 128, 0"],
    ["rgb", [0, 0, 0], "0, 0, 0"],
  ])("in %s mode %j reads %s", (mode, [r, g, b], text) => {
    expect(colorText({ r, g, b }, mode)).toBe(text);
  });

  const image = { width: 2, height: 2, rgba: new Uint8ClampedArray([1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255]) };
  it.each([
    [[1, 0], { r: 4, g: 5, b: 6 }],
    [[0, 1], { r: 7, g: 8, b: 9 }],
    [[2, 0], null],
    [[0, -1], null],
  ])("the pixel at %j is %j", ([x, y], expected) => {
    expect(pixelAt(image, { x, y })).toEqual(expected);
  });

  it("the readout shows coordinates always and colour only inside the image", () => {
    const outside = magnifierScene({ view: { x: 1, y: 1 }, image: { x: 2, y: 1 } }, CLIENT, image, "hex");
    expect(outside).toMatchObject({ coords: "(2, 1)", color: null, colorText: "" });
    const inside = magnifierScene({ view: { x: 1, y: 1 }, image: { x: 1, y: 1 } }, CLIENT, image, "rgb");
    expect(inside).toMatchObject({ coords: "(1, 1)", colorText: "10, 11, 12" });
  });
});
