// What the canvas shows as text, for screen readers (and for tests that cannot read pixels).
import type { BaseScene } from "./scene";

export class StatusLine {
  private readonly size: HTMLSpanElement;
  private readonly message: HTMLSpanElement;

  constructor(root: HTMLElement) {
    const status = document.createElement("div");
    status.className = "visually-hidden";
    status.setAttribute("role", "status");
    status.setAttribute("aria-live", "polite");
    this.size = status.appendChild(document.createElement("span"));
    this.size.dataset.part = "size";
    this.message = status.appendChild(document.createElement("span"));
    this.message.dataset.part = "message";
    root.append(status);
  }

  announce(scene: BaseScene | null): void {
    this.size.textContent = scene?.sizeLabel?.text ?? "";
    this.message.textContent = scene?.message ?? "";
  }
}
