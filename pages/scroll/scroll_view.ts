// The scroll control window: shows the runner's progress and sends the three commands; the core decides everything.
import { element } from "../shared/dom_element";
import { invoke, listen } from "../shared/ipc";
import { keyInput } from "../shared/key_rules";
import { scrollKeyCommand } from "./scroll_keys";
import {
  autoButtonLabel,
  autoSwitchArgs,
  INITIAL_SCROLL_PAGE,
  readProgress,
  receiveProgress,
  scrollMessage,
  scrollTitle,
} from "./scroll_progress";

// No command result is used: a failure leaves the window as it is and the next progress report tells the truth.
const send = (name: string, args?: Record<string, unknown>) => {
  invoke(name, args).catch(() => {});
};

function button(parent: HTMLElement, label: string, onClick: () => void): HTMLButtonElement {
  const el = element("button", "button", parent);
  el.type = "button";
  el.textContent = label;
  el.addEventListener("click", onClick);
  return el;
}

export function mount(root: HTMLElement): () => void {
  root.replaceChildren();
  root.className = "scroll";

  let state = INITIAL_SCROLL_PAGE;

  const text = element("div", "scroll-text", root);
  const title = element("div", "scroll-title", text);
  const message = element("div", "scroll-message", text);
  const row = element("div", "scroll-buttons", root);
  const switchButton = button(row, "", () => send("set_scroll_auto", autoSwitchArgs(state)));
  button(row, "취소", () => send("cancel_scroll_capture"));
  button(row, "완료", () => send("finish_scroll_capture"));

  const draw = () => {
    title.textContent = scrollTitle(state);
    message.textContent = scrollMessage(state);
    switchButton.textContent = autoButtonLabel(state);
  };

  const stopListening = listen("scroll:progress", (payload) => {
    state = receiveProgress(state, readProgress(payload));
    draw();
  });
  const onKey = (e: KeyboardEvent) => {
    const command = scrollKeyCommand(keyInput(e));
    if (!command) return;
    e.preventDefault();
    send(command);
  };
  window.addEventListener("keydown", onKey);

  const unmount = () => {
    stopListening();
    window.removeEventListener("keydown", onKey);
    window.removeEventListener("pagehide", unmount);
  };
  window.addEventListener("pagehide", unmount);

  draw();
  return unmount;
}
