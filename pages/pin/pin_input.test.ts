import { describe, expect, it } from "vitest";
import type { KeyInput } from "../shared/key_rules";
import { key } from "../shared/test_keys";
import { pinKeyStep } from "./pin_keys";
import { doubleClickStep, middlePressStep, rightClickStep, wheelStep } from "./pin_mouse";
import type { PinStep } from "./pin_step";
import { INITIAL_VIEW, type PinViewState } from "./view_state";

const half: PinViewState = { ...INITIAL_VIEW, opacity: 0.5 };

describe("pin keys", () => {
  it.each<[string, KeyInput, PinStep | null]>([
    ["Escape closes", key("Escape"), { command: { name: "close_pin" }, suppress: true }],
    ["Shift+Escape deletes", key("Escape", { shift: true }), { command: { name: "delete_pin" }, suppress: true }],
    ["Ctrl+W closes", key("w", { ctrl: true }), { command: { name: "close_pin" }, suppress: true }],
    ["Ctrl+Shift+W only closes", key("W", { ctrl: true, shift: true }), { command: { name: "close_pin" }, suppress: true }],
    ["Ctrl+= raises the opacity", key("=", { ctrl: true }), { view: { ...half, opacity: 0.6 }, suppress: false }],
    ["Ctrl++ raises the opacity", key("+", { ctrl: true, shift: true }), { view: { ...half, opacity: 0.6 }, suppress: false }],
    ["Ctrl+- lowers the opacity", key("-", { ctrl: true }), { view: { ...half, opacity: 0.4 }, suppress: false }],
    ["Ctrl+_ lowers the opacity", key("_", { ctrl: true, shift: true }), { view: { ...half, opacity: 0.4 }, suppress: false }],
    ["+ zooms in", key("+", { shift: true }), { command: { name: "pin_zoom", args: { factor: 1.1, atCursor: false } }, suppress: false }],
    ["= zooms in", key("="), { command: { name: "pin_zoom", args: { factor: 1.1, atCursor: false } }, suppress: false }],
    ["- zooms out", key("-"), { command: { name: "pin_zoom", args: { factor: 1 / 1.1, atCursor: false } }, suppress: false }],
    ["Space edits", key(" "), { edit: true, suppress: true }],
    ["Shift+Space edits", key(" ", { shift: true }), { edit: true, suppress: true }],
    ["Ctrl+Space does nothing", key(" ", { ctrl: true }), { suppress: false }],
    ["Ctrl+2 does nothing", key("2", { ctrl: true }), { suppress: false }],
    ["Ctrl+C does nothing", key("c", { ctrl: true }), { suppress: false }],
    ["1 turns counter-clockwise", key("1"), { view: { ...half, turns: 3 }, command: { name: "pin_swap_axes" }, suppress: false }],
    ["2 turns clockwise", key("2"), { view: { ...half, turns: 1 }, command: { name: "pin_swap_axes" }, suppress: false }],
    ["3 mirrors left–right", key("3"), { view: { ...half, flipH: true }, suppress: false }],
    ["4 mirrors top–bottom", key("4"), { view: { ...half, flipV: true }, suppress: false }],
    ["other keys pass", key("x"), null],
    ["Shift+1 passes", key("!", { shift: true }), null],
  ])("%s", (_, input, expected) => {
    expect(pinKeyStep(input, half)).toEqual(expected);
  });

  it("four presses of 2 come back to the start with four axis swaps", () => {
    let view = half;
    const commands: string[] = [];
    for (let i = 0; i < 4; i++) {
      const step = pinKeyStep(key("2"), view);
      view = step?.view ?? view;
      if (step?.command) commands.push(step.command.name);
    }
    expect(view).toEqual(half);
    expect(commands).toEqual(Array(4).fill("pin_swap_axes"));
  });

  it("Ctrl+- at the floor stays at the floor", () => {
    expect(pinKeyStep(key("-", { ctrl: true }), { ...INITIAL_VIEW, opacity: 0.1 })?.view?.opacity).toBe(0.1);
  });
});

describe("pin mouse", () => {
  it.each([
    [100, 0.8607],
    [-100, 1.1618],
  ])("a wheel delta of %i zooms at the cursor by %f", (delta, factor) => {
    const step = wheelStep(half, delta, false);
    expect(step.command?.name).toBe("pin_zoom");
    const args = step.command && "args" in step.command ? step.command.args : null;
    expect(args).toMatchObject({ atCursor: true });
    expect((args as { factor: number }).factor).toBeCloseTo(factor, 4);
    expect(step.view).toBeUndefined();
    expect(step.suppress).toBe(true);
  });

  it.each([
    ["wheel down by 100 fades", 100, 0.4],
    ["wheel up by 100 makes more opaque", -100, 0.6],
    ["a delta of 4 changes nothing", 4, 0.5],
    ["a delta of −4 changes nothing", -4, 0.5],
  ])("Ctrl: %s", (_, delta, opacity) => {
    const step = wheelStep(half, delta, true);
    expect(step.view?.opacity).toBe(opacity);
    expect(step.command).toBeUndefined();
  });

  it.each([
    ["unturned", 0, { w: 300, h: 200 }],
    ["after a quarter turn", 1, { w: 200, h: 300 }],
    ["after a half turn", 2, { w: 300, h: 200 }],
    ["after three quarter turns", 3, { w: 200, h: 300 }],
  ])("the middle press asks for the natural size %s and makes it opaque", (_, turns, size) => {
    const view = { ...half, turns, flipH: true };
    expect(middlePressStep(view, { w: 300, h: 200 })).toEqual({
      view: { ...view, opacity: 1 },
      command: { name: "pin_resize_to", args: size },
      suppress: true,
    });
  });

  it.each([
    [false, "close_pin"],
    [true, "pin_toggle_thumbnail"],
  ])("double-click with Shift %s sends %s", (shift, name) => {
    expect(doubleClickStep(shift).command?.name).toBe(name);
  });

  it("right-click closes and keeps the context menu away", () => {
    expect(rightClickStep()).toEqual({ command: { name: "close_pin" }, suppress: true });
  });
});
