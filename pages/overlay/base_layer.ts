// The layer over the drawings: dimming, the selection outline, the picked annotation, handles and pills.
// Plain elements rather than a screen-sized canvas, which cost a full-screen clear, fill and blend on
// every change and tens of megabytes at 4K.
import { font, type Palette } from "../shared/look";
import type { Annotation } from "./annotate/model";
import { context2d, releaseBacking, sizeBacking } from "../shared/canvas_backing";
import type { Rect } from "./geometry";
import { paintSelectionIndicator } from "./render/paint";
import { HANDLE_SIZE, PILL_HEIGHT, PILL_PADDING, dimBands, messagePillTop, type BaseScene } from "./scene";

const TEXT_SIZE = 13;
const BAND_COUNT = 4;

function part(parent: HTMLElement, className: string): HTMLDivElement {
  const element = parent.appendChild(document.createElement("div"));
  element.className = className;
  element.hidden = true;
  return element;
}

function place(element: HTMLElement, r: Rect): void {
  const style = element.style;
  style.left = `${r.x}px`;
  style.top = `${r.y}px`;
  style.width = `${r.w}px`;
  style.height = `${r.h}px`;
  element.hidden = false;
}

function showPill(pill: HTMLElement, look: Palette, text: string, left: number | null, top: number): void {
  pill.textContent = text;
  const style = pill.style;
  style.font = font(TEXT_SIZE);
  style.height = style.lineHeight = `${PILL_HEIGHT}px`;
  style.padding = `0 ${PILL_PADDING}px`;
  style.background = look.background;
  style.color = look.foreground;
  // Without a left it is centred across the window.
  style.left = left === null ? "50%" : `${left}px`;
  style.transform = left === null ? "translateX(-50%)" : "";
  style.top = `${top}px`;
  pill.hidden = false;
}

export class BaseLayer {
  /** Covers the window; it also takes the pointer, so its cursor is the overlay's. */
  readonly element: HTMLDivElement;
  private readonly bands: HTMLDivElement[] = [];
  private readonly outline: HTMLDivElement;
  private readonly handles: HTMLDivElement[] = [];
  /** Only while an annotation is picked: its indicator has dashes and arcs. */
  private readonly indicator: HTMLCanvasElement;
  private readonly sizePill: HTMLDivElement;
  private readonly messagePill: HTMLDivElement;
  private drawn = "";

  constructor() {
    this.element = document.createElement("div");
    this.element.className = "overlay-surface";
    for (let i = 0; i < BAND_COUNT; i++) this.bands.push(part(this.element, "overlay-band"));
    this.outline = part(this.element, "overlay-outline");
    this.indicator = this.element.appendChild(document.createElement("canvas"));
    this.indicator.className = "overlay-indicator";
    this.indicator.hidden = true;
    this.sizePill = part(this.element, "overlay-pill");
    this.messagePill = part(this.element, "overlay-pill");
  }

  /** Updates when what it shows changed, or always when forced; true when it did. */
  show(scene: BaseScene, indicator: Annotation | null, scale: number, look: Palette, force: boolean): boolean {
    const key = JSON.stringify([scene, indicator, look]);
    if (!force && key === this.drawn) return false;
    this.draw(scene, indicator, scale, look);
    this.drawn = key;
    return true;
  }

  remove(): void {
    this.element.remove();
    releaseBacking(this.indicator);
  }

  private draw(scene: BaseScene, indicator: Annotation | null, scale: number, look: Palette): void {
    const bands = dimBands(scene.selected?.rect ?? null, scene.view);
    this.bands.forEach((band, i) => {
      if (i >= bands.length) {
        band.hidden = true;
        return;
      }
      band.style.background = look.scrim;
      place(band, bands[i]);
    });

    if (scene.selected) {
      this.outline.style.borderColor = look.primary;
      this.outline.style.borderWidth = `${scene.selected.line}px`;
      place(this.outline, scene.selected.rect);
    } else {
      this.outline.hidden = true;
    }

    if (this.handles.length < scene.handles.length) {
      while (this.handles.length < scene.handles.length) this.handles.push(part(this.element, "overlay-handle"));
      // Pills stay above the handles.
      this.element.append(this.sizePill, this.messagePill);
    }
    const half = HANDLE_SIZE / 2;
    this.handles.forEach((handle, i) => {
      const at = scene.handles[i];
      if (!at) {
        handle.hidden = true;
        return;
      }
      handle.style.background = look.background;
      handle.style.borderColor = look.primary;
      place(handle, { x: at.x - half, y: at.y - half, w: HANDLE_SIZE, h: HANDLE_SIZE });
    });

    this.drawIndicator(scene, indicator, scale, look);

    if (scene.sizeLabel) showPill(this.sizePill, look, scene.sizeLabel.text, scene.sizeLabel.left, scene.sizeLabel.top);
    else this.sizePill.hidden = true;
    if (scene.message) showPill(this.messagePill, look, scene.message, null, messagePillTop(scene.view));
    else this.messagePill.hidden = true;
  }

  private drawIndicator(scene: BaseScene, indicator: Annotation | null, scale: number, look: Palette): void {
    const canvas = this.indicator;
    if (!indicator) {
      canvas.hidden = true;
      canvas.width = 0;
      canvas.height = 0;
      return;
    }
    const { view, ratio } = scene;
    sizeBacking(canvas, view, ratio);
    const ctx = context2d(canvas);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
    paintSelectionIndicator(ctx, indicator, scale, look);
    canvas.hidden = false;
  }
}
