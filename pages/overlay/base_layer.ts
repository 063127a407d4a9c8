// The canvas over the drawings: dimming, the selection outline, the picked annotation, handles and pills.
import { font, type Palette } from "../shared/look";
import type { Annotation } from "./annotate/model";
import { context2d, releaseBacking, sizeBacking } from "./canvas_backing";
import { paintSelectionIndicator } from "./render/paint";
import { HANDLE_SIZE, PILL_HEIGHT, PILL_PADDING, dimBands, messagePillTop, type BaseScene } from "./scene";

const TEXT_SIZE = 13;
const PILL_RADIUS = 6;

function fillPill(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number): void {
  ctx.beginPath();
  if (typeof ctx.roundRect === "function") ctx.roundRect(x, y, w, h, PILL_RADIUS);
  else ctx.rect(x, y, w, h);
  ctx.fill();
}

function drawPill(ctx: CanvasRenderingContext2D, look: Palette, text: string, left: number, top: number): void {
  const width = ctx.measureText(text).width + 2 * PILL_PADDING;
  ctx.fillStyle = look.background;
  fillPill(ctx, left, top, width, PILL_HEIGHT);
  ctx.fillStyle = look.foreground;
  ctx.fillText(text, left + PILL_PADDING, top + PILL_HEIGHT / 2);
}

function drawBase(canvas: HTMLCanvasElement, scene: BaseScene, indicator: Annotation | null, scale: number, look: Palette): void {
  const { view, ratio } = scene;
  sizeBacking(canvas, view, ratio);
  const ctx = context2d(canvas);
  // The image lies in its own layer below: copying a 4K picture on every redraw cost ~100 ms.
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);

  const s = scene.selected?.rect ?? null;
  ctx.fillStyle = look.scrim;
  for (const band of dimBands(s, view)) ctx.fillRect(band.x, band.y, band.w, band.h);

  if (scene.selected) {
    const r = scene.selected.rect;
    ctx.strokeStyle = look.primary;
    ctx.lineWidth = scene.selected.line;
    ctx.strokeRect(r.x + 0.5, r.y + 0.5, r.w - 1, r.h - 1);
  }
  if (indicator) paintSelectionIndicator(ctx, indicator, scale, look);

  const half = HANDLE_SIZE / 2;
  ctx.lineWidth = 1;
  for (const h of scene.handles) {
    ctx.fillStyle = look.background;
    ctx.fillRect(h.x - half, h.y - half, HANDLE_SIZE, HANDLE_SIZE);
    ctx.strokeStyle = look.primary;
    ctx.strokeRect(h.x - half + 0.5, h.y - half + 0.5, HANDLE_SIZE - 1, HANDLE_SIZE - 1);
  }

  ctx.font = font(TEXT_SIZE);
  ctx.textBaseline = "middle";
  ctx.textAlign = "left";
  if (scene.sizeLabel) drawPill(ctx, look, scene.sizeLabel.text, scene.sizeLabel.left, scene.sizeLabel.top);
  if (scene.message) {
    const width = ctx.measureText(scene.message).width + 2 * PILL_PADDING;
    drawPill(ctx, look, scene.message, (view.w - width) / 2, messagePillTop(view));
  }
}

export class BaseLayer {
  /** Covers the window; it also takes the pointer, so its cursor is the overlay's. */
  readonly canvas: HTMLCanvasElement;
  private drawn = "";

  constructor() {
    this.canvas = document.createElement("canvas");
    this.canvas.className = "overlay-surface";
  }

  /** Repaints when what it shows changed, or always when forced; true when it painted. */
  show(scene: BaseScene, indicator: Annotation | null, scale: number, look: Palette, force: boolean): boolean {
    const key = JSON.stringify([scene, indicator]);
    if (!force && key === this.drawn) return false;
    drawBase(this.canvas, scene, indicator, scale, look);
    this.drawn = key;
    return true;
  }

  remove(): void {
    releaseBacking(this.canvas);
  }
}
