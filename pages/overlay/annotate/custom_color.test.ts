import { describe, expect, it } from "vitest";
import { key } from "../../shared/test_keys";
import { hexText, hueColor, hueOf, parseHex, pickerKeyRoute } from "./custom_color";

describe("hue slider", () => {
  it.each([
    [0, { r: 255, g: 0, b: 0 }],
    [60, { r: 255, g: 255, b: 0 }],
    [120, { r: 0, g: 255, b: 0 }],
    [180, { r: 0, g: 255, b: 255 }],
    [240, { r: 0, g: 0, b: 255 }],
    [300, { r: 255, g: 0, b: 255 }],
    [30, { r: 255, g: 128, b: 0 }],
    [360, { r: 255, g: 0, b: 0 }],
  ])("hue %d is %j", (hue, rgb) => {
    expect(hueColor(hue)).toEqual(rgb);
  });

  it.each([
    [{ r: 255, g: 0, b: 0 }, 0],
    [{ r: 0, g: 0, b: 255 }, 240],
    [{ r: 255, g: 0, b: 128 }, 330],
    [{ r: 128, g: 128, b: 128 }, 0],
  ])("%j starts the slider at %d", (rgb, hue) => {
    expect(hueOf(rgb)).toBe(hue);
  });

  it("every whole hue survives the round trip", () => {
    for (let h = 0; h < 360; h++) expect(Math.abs(hueOf(hueColor(h)) - h)).toBeLessThanOrEqual(1);
  });
});

describe("HEX field", () => {
  it.each([
    ["#ff8000", { r: 255, g: 128, b: 0 }],
    ["  FF8000 ", { r: 255, g: 128, b: 0 }],
    ["#F80", { r: 255, g: 136, b: 0 }],
    ["abc", { r: 170, g: 187, b: 204 }],
    ["##fff", null],
    ["#ff80", null],
    ["#ff80000", null],
    ["#gg0000", null],
    ["", null],
  ])("%j reads as %j", (text, rgb) => {
    expect(parseHex(text)).toEqual(rgb);
  });

  it("writes six lower-case digits", () => {
    expect(hexText({ r: 10, g: 171, b: 255 })).toBe("#0aabff");
  });
});

describe("keys in the picker's controls", () => {
  it.each([
    ["Escape goes on", key("Escape"), "pass"],
    ["Ctrl+S goes on", key("s", { ctrl: true }), "pass"],
    ["Ctrl+T goes on", key("T", { ctrl: true }), "pass"],
    ["Ctrl+L goes on", key("l", { ctrl: true }), "pass"],
    ["Enter only leaves", key("Enter"), "leave"],
    ["Ctrl+C stays", key("c", { ctrl: true }), "keep"],
    ["a digit stays", key("2"), "keep"],
    ["an arrow stays", key("ArrowLeft"), "keep"],
  ] as const)("%s", (_, input, route) => {
    expect(pickerKeyRoute(input)).toBe(route);
  });
});
