import { describe, expect, it } from "vitest";
import { findRule, runKeyRules, type KeyInput } from "../shared/key_rules";
import { pixelKeyReleaseRules, pixelKeyRules, type PixelKeyContext } from "./pixel_keys";
import { key } from "../shared/test_keys";
import { pixelContext, type Flags } from "./test_keys";

describe("pixel key rules", () => {
  const shown: Flags = { auto: true, color: true, pointer: true };
  it.each<[string, KeyInput, Flags, string | null]>([
    ["Alt", key("Alt", { alt: true }), {}, "altHeld"],
    ["Space", key(" "), {}, "spaceHeld"],
    ["Shift with the magnifier shown", key("Shift", { shift: true }), shown, "readoutMode"],
    ["Shift while Alt is held", key("Shift", { shift: true }), { alt: true }, "readoutMode"],
    ["Shift repeating", key("Shift", { shift: true, repeat: true }), shown, null],
    ["Shift with the magnifier hidden", key("Shift", { shift: true }), { pointer: true }, null],
    ["Ctrl+Shift with the magnifier shown", key("Shift", { shift: true, ctrl: true }), shown, "readoutMode"],
    ["c with the magnifier shown", key("c"), shown, "copyColor"],
    ["C with the magnifier shown", key("C", { shift: true }), shown, "copyColor"],
    ["c with the colour unknown", key("c"), { auto: true, pointer: true }, null],
    ["c with the magnifier hidden", key("c"), { color: true, pointer: true }, null],
    ["Ctrl+C", key("c", { ctrl: true }), shown, "modified"],
    ["Alt+C", key("c", { alt: true }), { ...shown, alt: true }, "modified"],
    ["d", key("d"), { pointer: true }, "moveCursor"],
    ["D with the magnifier hidden", key("D", { shift: true }), { pointer: true }, "moveCursor"],
    ["d without a pointer", key("d"), {}, null],
    ["Ctrl+D", key("d", { ctrl: true }), { pointer: true }, "modified"],
    ["Super+W", key("w", { meta: true }), { pointer: true }, "modified"],
    ["x", key("x"), shown, null],
  ])("%s", (_, input, flags, expected) => {
    expect(findRule(pixelKeyRules, input, pixelContext(flags))?.name ?? null).toBe(expected);
  });

  it.each([
    ["w", [0, -1]],
    ["a", [-1, 0]],
    ["S", [0, 1]],
    ["d", [1, 0]],
  ])("%s moves the cursor by %j", (letter, step) => {
    const ctx = pixelContext({ pointer: true });
    const rule = findRule(pixelKeyRules, key(letter), ctx);
    rule?.run(ctx, key(letter));
    expect(ctx.moveCursor).toHaveBeenCalledWith(...step);
    expect(rule?.suppress).toBe(true);
  });

  it.each([
    ["Alt", (c: PixelKeyContext) => c.setAltHeld],
    [" ", (c: PixelKeyContext) => c.selection.setSpaceHeld],
  ] as const)("releasing %j lets go of it", (k, setter) => {
    const ctx = pixelContext({});
    runKeyRules(pixelKeyReleaseRules, key(k), ctx);
    expect(setter(ctx)).toHaveBeenCalledWith(false);
  });
});
