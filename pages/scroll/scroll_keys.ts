// The control window's keys: any Enter finishes, any Escape cancels, whatever modifiers are held.
import { findRule, keyIs, type KeyInput, type KeyRule } from "../shared/key_rules";

export type ScrollCommand = "finish_scroll_capture" | "cancel_scroll_capture";

interface ScrollKeyContext {
  command: ScrollCommand | null;
}

const sends = (name: string, key: string, command: ScrollCommand): KeyRule<ScrollKeyContext> => ({
  name,
  when: (k) => keyIs(k, key),
  run: (c) => {
    c.command = command;
  },
  // A focused button would otherwise also take Enter as its own click.
  suppress: true,
});

export const scrollKeyRules: readonly KeyRule<ScrollKeyContext>[] = [
  sends("finish", "Enter", "finish_scroll_capture"),
  sends("cancel", "Escape", "cancel_scroll_capture"),
];

/** The command the key sends, or null when the key is not the page's. */
export function scrollKeyCommand(k: KeyInput): ScrollCommand | null {
  const context: ScrollKeyContext = { command: null };
  findRule(scrollKeyRules, k, context)?.run(context, k);
  return context.command;
}
