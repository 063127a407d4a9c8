// The pin's keys, tried in order; the first rule that holds decides.
import { findRule, keyIs, type KeyInput, type KeyRule } from "../shared/key_rules";
import type { PinStep } from "./pin_step";
import { changeOpacity, turn, type PinViewState } from "./view_state";

const KEY_ZOOM_STEP = 1.1;
const KEY_OPACITY_STEP = 0.1;

type Outcome = Omit<PinStep, "suppress">;

interface PinKeyContext {
  readonly view: PinViewState;
  outcome: Outcome;
}

const oneOf = (k: KeyInput, names: readonly string[]): boolean => names.some((name) => keyIs(k, name));
const raising = (k: KeyInput): boolean => oneOf(k, ["+", "="]);
const lowering = (k: KeyInput): boolean => oneOf(k, ["-", "_"]);

const rule = (
  name: string,
  when: (k: KeyInput) => boolean,
  outcome: (view: PinViewState, k: KeyInput) => Outcome,
  suppress = false,
): KeyRule<PinKeyContext> => ({
  name,
  when: (k) => when(k),
  run: (c, k) => {
    c.outcome = outcome(c.view, k);
  },
  suppress,
});

const quarterTurn = (view: PinViewState, by: 1 | -1): Outcome => ({
  view: turn(view, by),
  command: { name: "pin_swap_axes" },
});

export const pinKeyRules: readonly KeyRule<PinKeyContext>[] = [
  rule(
    "close",
    (k) => keyIs(k, "Escape") || (k.ctrl && keyIs(k, "w")),
    (_, k) => ({ command: { name: k.shift && keyIs(k, "Escape") ? "delete_pin" : "close_pin" } }),
    true,
  ),
  rule(
    "opacity",
    (k) => k.ctrl && (raising(k) || lowering(k)),
    (view, k) => ({ view: changeOpacity(view, raising(k) ? KEY_OPACITY_STEP : -KEY_OPACITY_STEP) }),
  ),
  rule(
    "zoom",
    (k) => raising(k) || lowering(k),
    (_, k) => ({
      command: { name: "pin_zoom", args: { factor: raising(k) ? KEY_ZOOM_STEP : 1 / KEY_ZOOM_STEP, atCursor: false } },
    }),
  ),
  rule("edit", (k) => k.key === " " && !k.ctrl, () => ({ edit: true }), true),
  rule("otherCtrl", (k) => k.ctrl, () => ({})),
  rule("turnLeft", (k) => k.key === "1", (view) => quarterTurn(view, -1)),
  rule("turnRight", (k) => k.key === "2", (view) => quarterTurn(view, 1)),
  rule("mirrorH", (k) => k.key === "3", (view) => ({ view: { ...view, flipH: !view.flipH } })),
  rule("mirrorV", (k) => k.key === "4", (view) => ({ view: { ...view, flipV: !view.flipV } })),
];

/** What the key asks for, or null when no rule takes it. */
export function pinKeyStep(k: KeyInput, view: PinViewState): PinStep | null {
  const context: PinKeyContext = { view, outcome: {} };
  const winner = findRule(pinKeyRules, k, context);
  if (!winner) return null;
  winner.run(context, k);
  return { ...context.outcome, suppress: winner.suppress };
}
