// Key combinations: what a key press in the settings window stands for, and how a stored one is shown.
import type { KeyInput } from "../shared/key_rules";

// By physical key, so the keyboard layout does not matter; modifier keys and anything unlisted name nothing.
const KEY_NAMES: readonly { code: RegExp; name: (m: RegExpMatchArray) => string }[] = [
  { code: /^Key([A-Z])$/, name: (m) => m[1] },
  { code: /^Digit([0-9])$/, name: (m) => m[1] },
  { code: /^(F(?:[1-9]|1[0-9]|2[0-4]))$/, name: (m) => m[1] },
  { code: /^(Space|Enter|Tab|Backspace|Delete|Insert|Home|End|PageUp|PageDown)$/, name: (m) => m[1] },
  { code: /^Arrow(Up|Down|Left|Right)$/, name: (m) => m[1] },
];

const FUNCTION_KEY = /^F\d+$/;

function keyName(code: string): string | null {
  for (const rule of KEY_NAMES) {
    const match = code.match(rule.code);
    if (match) return rule.name(match);
  }
  return null;
}

/** The combination a key press gives, or null while it gives none (a lone modifier, a lone letter). */
export function combinationOf(k: KeyInput): string | null {
  const name = keyName(k.code);
  if (name === null) return null;
  const held = [k.ctrl && "Ctrl", k.alt && "Alt", k.shift && "Shift", k.meta && "Command"].filter(
    (part): part is string => part !== false,
  );
  // A lone key would fire wherever it is typed; only function keys are rare enough.
  if (held.length === 0 && !FUNCTION_KEY.test(name)) return null;
  return [...held, name].join("+");
}

// Command is the Super key here, the name this desktop gives it.
const SHOWN_AS: Record<string, string> = {
  Command: "Super",
  CommandOrControl: "Ctrl",
  Option: "Alt",
  Control: "Ctrl",
};

export function displayCombination(accelerator: string): string {
  return accelerator
    .split("+")
    .map((part) => SHOWN_AS[part] ?? part)
    .join("+");
}
