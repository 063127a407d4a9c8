// The magnifier: a small canvas of its own, so following the pointer never repaints the whole screen.
import { font, type Palette } from "../shared/look";
import { context2d, releaseBacking, sizeBacking } from "../shared/canvas_backing";
import { MAGNIFIER_SIZE, PICTURE, RADIUS, ZOOM, type MagnifierScene } from "./magnifier";

const READOUT_TEXT_SIZE = 12;

function drawLens(canvas: HTMLCanvasElement, bitmap: HTMLCanvasElement, lens: MagnifierScene | null, ratio: number, look: Palette): void {
  if (!lens) {
    canvas.style.display = "none";
    return;
  }
  const { w, h } = MAGNIFIER_SIZE;
  sizeBacking(canvas, MAGNIFIER_SIZE, ratio);
  canvas.style.width = `${w}px`;
  canvas.style.height = `${h}px`;
  canvas.style.transform = `translate(${lens.left}px, ${lens.top}px)`;
  canvas.style.display = "block";

  const ctx = context2d(canvas);
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.fillStyle = look.background;
  ctx.fillRect(0, 0, w, h);
  const cells = lens.cells;
  if (cells) {
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(bitmap, cells.sx, cells.sy, cells.sw, cells.sh,
      ZOOM * cells.ox, ZOOM * cells.oy, ZOOM * cells.sw, ZOOM * cells.sh);
  }
  const centre = RADIUS * ZOOM;
  ctx.fillStyle = look.scrim;
  ctx.fillRect(0, centre, PICTURE, ZOOM);
  ctx.fillRect(centre, 0, ZOOM, PICTURE);
  ctx.strokeStyle = look.primary;
  ctx.lineWidth = 1;
  ctx.strokeRect(centre + 0.5, centre + 0.5, ZOOM - 1, ZOOM - 1);
  ctx.strokeRect(0.5, 0.5, w - 1, h - 1);

  ctx.font = font(READOUT_TEXT_SIZE);
  ctx.textBaseline = "middle";
  ctx.textAlign = "left";
  ctx.fillStyle = look.foreground;
  ctx.fillText(lens.coords, 8, PICTURE + 12);
  if (lens.color) {
    const { r, g, b } = lens.color;
    ctx.fillStyle = `rgb(${r}, ${g}, ${b})`;
    ctx.fillRect(8, PICTURE + 23, 10, 10);
    ctx.fillStyle = look.foreground;
    ctx.fillText(lens.colorText, 24, PICTURE + 28);
  }
}

export class MagnifierLayer {
  readonly canvas: HTMLCanvasElement;
  private drawn = "";

  /** `bitmap` is the frozen image the lens enlarges. */
  constructor(private readonly bitmap: HTMLCanvasElement) {
    this.canvas = document.createElement("canvas");
    this.canvas.className = "overlay-magnifier";
    this.canvas.style.display = "none";
  }

  /** Null lens: hidden. Repaints when what it shows changed, or always when forced. */
  show(lens: MagnifierScene | null, ratio: number, look: Palette, force: boolean): void {
    const key = JSON.stringify([lens, ratio, look]);
    if (!force && key === this.drawn) return;
    drawLens(this.canvas, this.bitmap, lens, ratio, look);
    this.drawn = key;
  }

  remove(): void {
    releaseBacking(this.canvas);
  }
}
