import { describe, expect, it } from "vitest";
import { key } from "../shared/test_keys";
import type { KeyInput } from "../shared/key_rules";
import { combinationOf, displayCombination } from "./combination";

const press = (code: string, mods: Partial<KeyInput> = {}): KeyInput => key("", { code, ...mods });

describe("combination from a key press", () => {
  it.each<[string, KeyInput, string | null]>([
    ["Ctrl+Shift+A", press("KeyA", { ctrl: true, shift: true }), "Ctrl+Shift+A"],
    ["the physical key, not the typed letter", { ...press("KeyQ", { ctrl: true }), key: "a" }, "Ctrl+Q"],
    ["a digit", press("Digit1", { alt: true }), "Alt+1"],
    ["F5 alone", press("F5"), "F5"],
    ["F24 alone", press("F24"), "F24"],
    ["modifiers in a fixed order", press("KeyS", { meta: true, shift: true, alt: true, ctrl: true }), "Ctrl+Alt+Shift+Command+S"],
    ["an arrow", press("ArrowUp", { meta: true }), "Command+Up"],
    ["a named key", press("PageDown", { ctrl: true }), "Ctrl+PageDown"],
    ["Alt+F4", press("F4", { alt: true }), "Alt+F4"],
    ["Shift alone", press("ShiftLeft", { shift: true }), null],
    ["right Control alone", press("ControlRight", { ctrl: true }), null],
    ["the Super key alone", press("MetaLeft", { meta: true }), null],
    ["A alone", press("KeyA"), null],
    ["Space alone", press("Space"), null],
    ["F25 is no key", press("F25", { ctrl: true }), null],
    ["an unlisted key", press("Minus", { ctrl: true }), null],
    ["a keypad digit", press("Numpad1", { ctrl: true }), null],
  ])("%s", (_, input, expected) => {
    expect(combinationOf(input)).toBe(expected);
  });
});

describe("display form", () => {
  it.each([
    ["CommandOrControl+Shift+S", "Ctrl+Shift+S"],
    ["Command+Up", "Super+Up"],
    ["Option+Control+F2", "Alt+Ctrl+F2"],
    ["Shift+F3", "Shift+F3"],
    ["F1", "F1"],
  ])("%s shows as %s", (stored, shown) => {
    expect(displayCombination(stored)).toBe(shown);
  });
});
