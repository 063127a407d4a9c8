// Keys as ordered rule tables: the first rule whose condition holds wins.

export interface KeyInput {
  key: string;
  /** The physical key, whatever the layout (KeyA, Digit1, F5). */
  code: string;
  ctrl: boolean;
  alt: boolean;
  shift: boolean;
  /** The Windows (super) key. */
  meta: boolean;
  repeat: boolean;
}

export function keyInput(e: KeyboardEvent): KeyInput {
  return { key: e.key, code: e.code, ctrl: e.ctrlKey, alt: e.altKey, shift: e.shiftKey, meta: e.metaKey, repeat: e.repeat };
}

export interface KeyRule<C> {
  name: string;
  when: (k: KeyInput, c: C) => boolean;
  run: (c: C, k: KeyInput) => void;
  /** Suppress the key's default action when the rule wins. */
  suppress: boolean;
}

export function findRule<C>(rules: readonly KeyRule<C>[], k: KeyInput, c: C): KeyRule<C> | null {
  return rules.find((rule) => rule.when(k, c)) ?? null;
}

/** Runs the first rule that holds; the one that ran, or null. */
export function runKeyRules<C>(rules: readonly KeyRule<C>[], k: KeyInput, c: C): KeyRule<C> | null {
  const rule = findRule(rules, k, c);
  rule?.run(c, k);
  return rule;
}

/** The key's name or letter, whatever the case or Shift. */
export function keyIs(k: KeyInput, name: string): boolean {
  return k.key.toLowerCase() === name.toLowerCase();
}
