// Runs inside the overlay page: builds effect copies and paints a growing mosaic stroke per animation frame.
import { AnnotationLayer } from "../pages/overlay/annotation_layer";
import { makeSurface, type Picture } from "../pages/overlay/render/drawing_surface";
import { EffectCache, blurSupported } from "../pages/overlay/render/effect_cache";
import { paintAnnotations } from "../pages/overlay/render/paint";
import type { AreaRecord } from "../pages/overlay/annotate/model";
import type { Rect } from "../pages/overlay/geometry";

type Kind = "mosaic" | "blur";

let source: HTMLCanvasElement | null = null;

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));

function picture(): HTMLCanvasElement {
  if (!source) throw new Error("call setup first");
  return source;
}

/** Screen-like content: gradients, noise and text, so no copy can take a flat-colour shortcut. */
function setup(w: number, h: number): { blurFilter: boolean; offscreen: boolean; dpr: number } {
  const rgba = new Uint8ClampedArray(w * h * 4);
  let seed = 12345;
  for (let y = 0, i = 0; y < h; y++) {
    for (let x = 0; x < w; x++, i += 4) {
      seed = (seed * 1103515245 + 12345) >>> 0;
      const noise = (seed >>> 24) - 128;
      rgba[i] = (x * 255) / w + noise * 0.3;
      rgba[i + 1] = (y * 255) / h + noise * 0.3;
      rgba[i + 2] = 128 + 100 * Math.sin((x + y) / 37) + noise * 0.2;
      rgba[i + 3] = 255;
    }
  }
  const canvas = Object.assign(document.createElement("canvas"), { width: w, height: h });
  const ctx = canvas.getContext("2d")!;
  ctx.putImageData(new ImageData(rgba, w, h), 0, 0);
  ctx.fillStyle = "#111";
  ctx.font = "14px sans-serif";
  for (let y = 20; y < h; y += 22) ctx.fillText(`line ${y} of some window text, 0123456789 abcdefghijklmnopqrstuvwxyz`, (y * 7) % 400, y);
  source = canvas;
  const probe = makeSurface(16, 16);
  return {
    blurFilter: probe ? blurSupported(probe.ctx) : false,
    offscreen: typeof OffscreenCanvas !== "undefined",
    dpr: window.devicePixelRatio,
  };
}

/** Reading one pixel waits for any drawing the engine has deferred. */
function settle(p: Picture | null): void {
  const ctx = (p as HTMLCanvasElement | OffscreenCanvas | null)?.getContext("2d") as CanvasRenderingContext2D | null;
  ctx?.getImageData(0, 0, 1, 1);
}

/** Per repetition: [ms until the call returns, ms until its pixels are readable]. */
async function builds(kind: Kind, width: number, reps: number): Promise<number[][]> {
  const times: number[][] = [];
  for (let r = 0; r < reps; r++) {
    // One build per task, as a user's stroke would start one; the collector may run in between.
    await nextFrame();
    const cache = new EffectCache(picture());
    const t0 = performance.now();
    const copy = cache[kind](width);
    const t1 = performance.now();
    settle(copy);
    const t2 = performance.now();
    if (!copy) throw new Error(`no ${kind} copy for width ${width}`);
    times.push([t1 - t0, t2 - t0]);
  }
  return times;
}

function boxCanvas(box: Rect): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } {
  const canvas = Object.assign(document.createElement("canvas"), { width: box.w, height: box.h });
  Object.assign(canvas.style, {
    position: "fixed",
    left: `${box.x}px`,
    top: `${box.y}px`,
    width: `${box.w}px`,
    height: `${box.h}px`,
    zIndex: "2147483647",
    pointerEvents: "none",
  });
  document.body.append(canvas);
  return { canvas, ctx: canvas.getContext("2d")! };
}

function repaint(ctx: CanvasRenderingContext2D, box: Rect, record: AreaRecord, cache: EffectCache): void {
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, box.w, box.h);
  ctx.setTransform(1, 0, 0, 1, -box.x, -box.y);
  paintAnnotations(ctx, [record], cache, { clip: box });
}

function stroke(width: number): AreaRecord {
  return { kind: "mosaic", id: 0, style: { color: "red", width }, points: [], fill: false };
}

/** A scribble sweeping back and forth over the box, one pointer move per frame. */
function pointerAt(box: Rect, frame: number): { x: number; y: number } {
  const span = box.w - 200;
  const travel = (frame * 30) % (2 * span);
  const x = box.x + 100 + (travel < span ? travel : 2 * span - travel);
  return { x, y: box.y + 100 + ((frame * 4) % (box.h - 200)) };
}

/** Frame intervals and paint times while the stroke grows by one point per frame, through the overlay's own layer. */
async function drag(box: Rect, width: number, frames: number): Promise<{ interval: number[]; paint: number[] }> {
  const cache = new EffectCache(picture());
  settle(cache.mosaic(width));
  const layer = new AnnotationLayer();
  for (const canvas of [layer.finished, layer.draft]) {
    Object.assign(canvas.style, { position: "fixed", zIndex: "2147483647" });
    document.body.append(canvas);
  }
  let record = stroke(width);
  const interval: number[] = [];
  const paint: number[] = [];
  try {
    let last = await nextFrame();
    for (let i = 0; i < frames; i++) {
      const now = await nextFrame();
      interval.push(now - last);
      last = now;
      // A new record per move, as the annotation controller makes one.
      record = { ...record, points: [...record.points, pointerAt(box, i)] };
      const t0 = performance.now();
      layer.show(box, 1, 1, [], record, cache);
      paint.push(performance.now() - t0);
    }
    await nextFrame();
  } finally {
    layer.remove();
  }
  return { interval, paint };
}

/** Frame intervals without the stroke: no canvas, the box canvas changed by one pixel, or cleared whole. */
async function baseline(box: Rect, mode: "none" | "pixel" | "clear", frames: number): Promise<number[]> {
  const surface = mode === "none" ? null : boxCanvas(box);
  const interval: number[] = [];
  try {
    let last = await nextFrame();
    for (let i = 0; i < frames; i++) {
      const now = await nextFrame();
      interval.push(now - last);
      last = now;
      if (mode === "clear") surface?.ctx.clearRect(0, 0, box.w, box.h);
      surface?.ctx.fillRect(i % box.w, 0, 1, 1);
    }
  } finally {
    surface?.canvas.remove();
  }
  return interval;
}

/** Engine steps a copy is made of, at the picture's size: [new surface, one full-size drawImage, createPattern]. */
async function primitives(reps: number): Promise<number[][]> {
  const { width: w, height: h } = picture();
  const times: number[][] = [];
  for (let r = 0; r < reps; r++) {
    await nextFrame();
    const t0 = performance.now();
    const surface = makeSurface(w, h);
    if (!surface) throw new Error("no surface");
    surface.ctx.getImageData(0, 0, 1, 1);
    const t1 = performance.now();
    surface.ctx.drawImage(picture(), 0, 0);
    surface.ctx.getImageData(0, 0, 1, 1);
    const t2 = performance.now();
    const probe = makeSurface(16, 16)!;
    probe.ctx.createPattern(surface.canvas, "no-repeat");
    times.push([t1 - t0, t2 - t1, performance.now() - t2]);
  }
  return times;
}

/** The first frame of a stroke on a fresh cache: [paint ms, ms until the next frame starts]. */
async function firstFrame(box: Rect, kind: Kind, width: number, reps: number): Promise<number[][]> {
  const { canvas, ctx } = boxCanvas(box);
  const times: number[][] = [];
  try {
    for (let r = 0; r < reps; r++) {
      const cache = new EffectCache(picture());
      const record: AreaRecord = { ...stroke(width), kind, points: [{ x: box.x + box.w / 2, y: box.y + box.h / 2 }] };
      const start = await nextFrame();
      const t0 = performance.now();
      repaint(ctx, box, record, cache);
      const spent = performance.now() - t0;
      times.push([spent, (await nextFrame()) - start]);
    }
  } finally {
    canvas.remove();
  }
  return times;
}

(window as unknown as { __effectsBench: object }).__effectsBench = { setup, builds, drag, firstFrame, baseline, primitives };
