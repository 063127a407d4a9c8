// Mosaic and blur copies of a capture, which the strokes of those tools show through.
import type { Size } from "../geometry";
import { blurPadding, blurRadius, downscaleSizes, halvingSizes, mosaicGrid, paddingBands } from "./shape_geometry";
import { makeSurface, type Drawing, type MakeSurface, type Picture, type Surface2D } from "./drawing_surface";

export interface FilterSources {
  unannotated: Picture;
  /** Null where no copy can be made; the stroke then paints nothing. */
  mosaic(width: number): Picture | null;
  blur(width: number): Picture | null;
}

const PROBE = 16;

/** Assigning an unsupported filter is silently ignored, so only the pixels tell. */
export function blurSupported(ctx: Surface2D): boolean {
  try {
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, PROBE, PROBE);
    ctx.filter = "blur(2px)";
    ctx.fillStyle = "#000";
    ctx.fillRect(0, 0, PROBE / 2, PROBE);
    ctx.filter = "none";
    const pixels = ctx.getImageData(0, 0, PROBE, PROBE).data;
    ctx.clearRect(0, 0, PROBE, PROBE);
    ctx.restore();
    // Alpha just right of the edge stays 0 unless the edge was blurred.
    return pixels[((PROBE / 2) * PROBE + PROBE / 2 + 1) * 4 + 3] > 0;
  } catch {
    ctx.restore();
    return false;
  }
}

export interface EffectCacheOptions {
  makeSurface?: MakeSurface;
  /** Forces the Gaussian filter on or off instead of probing the engine. */
  filterBlur?: boolean;
}

/** The filter sources of one capture; drop the cache with the capture. */
export class EffectCache implements FilterSources {
  private readonly mosaics = new Map<number, Picture | null>();
  private readonly blurs = new Map<number, Picture | null>();
  private readonly make: MakeSurface;
  private filterBlur: boolean | undefined;
  private readonly size: Size;

  constructor(
    readonly unannotated: Picture,
    options: EffectCacheOptions = {},
  ) {
    this.make = options.makeSurface ?? makeSurface;
    this.filterBlur = options.filterBlur;
    this.size = { w: unannotated.width, h: unannotated.height };
  }

  mosaic(width: number): Picture | null {
    if (!this.mosaics.has(width)) this.mosaics.set(width, this.makeMosaic(width));
    return this.mosaics.get(width)!;
  }

  blur(width: number): Picture | null {
    if (!this.blurs.has(width)) this.blurs.set(width, this.makeBlur(width));
    return this.blurs.get(width)!;
  }

  /** Gives the copies' memory back at once rather than whenever the collector runs. */
  dispose(): void {
    for (const copies of [this.mosaics, this.blurs]) {
      for (const copy of copies.values()) {
        if (!copy) continue;
        copy.width = 0;
        copy.height = 0;
      }
      copies.clear();
    }
  }

  private makeMosaic(width: number): Picture | null {
    const { w, h } = this.size;
    const grid = mosaicGrid(this.size, width);
    const out = this.make(w, h);
    if (!out) return null;
    let small: Picture = this.unannotated;
    for (const step of downscaleSizes(this.size, { w: grid.cols, h: grid.rows })) {
      const next = this.make(step.w, step.h);
      if (!next) return null;
      draw(next.ctx, small, step);
      small = next.canvas;
    }
    out.ctx.imageSmoothingEnabled = false;
    out.ctx.drawImage(small, 0, 0, w, h);
    return out.canvas;
  }

  private makeBlur(width: number): Picture | null {
    const { w, h } = this.size;
    const radius = blurRadius(width);
    const p = blurPadding(width);
    const padded = { w: w + 2 * p, h: h + 2 * p };
    const source = this.make(padded.w, padded.h);
    const blurred = this.make(padded.w, padded.h);
    const out = this.make(w, h);
    if (!source || !blurred || !out) return null;
    // Stretching one row or column must not blend in its neighbours.
    source.ctx.imageSmoothingEnabled = false;
    for (const { from, to } of paddingBands(this.size, p)) {
      source.ctx.drawImage(this.unannotated, from.x, from.y, from.w, from.h, to.x, to.y, to.w, to.h);
    }
    this.filterBlur ??= blurSupported(blurred.ctx);
    if (this.filterBlur) {
      blurred.ctx.filter = `blur(${radius}px)`;
      blurred.ctx.drawImage(source.canvas, 0, 0);
      blurred.ctx.filter = "none";
    } else if (!this.halve(source.canvas, blurred, padded, radius)) {
      return null;
    }
    out.ctx.drawImage(blurred.canvas, p, p, w, h, 0, 0, w, h);
    return out.canvas;
  }

  private halve(source: Picture, target: Drawing, padded: Size, radius: number): boolean {
    const sizes = halvingSizes(padded, radius);
    const steps: Drawing[] = [];
    let current: Picture = source;
    for (const s of sizes) {
      const step = this.make(s.w, s.h);
      if (!step) return false;
      draw(step.ctx, current, s);
      steps.push(step);
      current = step.canvas;
    }
    for (let i = steps.length - 2; i >= 0; i--) {
      draw(steps[i].ctx, current, sizes[i]);
      current = steps[i].canvas;
    }
    draw(target.ctx, current, padded);
    return true;
  }
}

function draw(ctx: Surface2D, from: Picture, to: Size): void {
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = "high";
  ctx.clearRect(0, 0, to.w, to.h);
  ctx.drawImage(from, 0, 0, to.w, to.h);
}
