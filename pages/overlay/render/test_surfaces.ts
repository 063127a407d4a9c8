// Recording fakes of 2D surfaces and pictures for the painting tests.
import type { Drawing, Picture, Surface2D } from "./drawing_surface";
import type { FilterSources } from "./effect_cache";

export type Call = [string, ...unknown[]];

/** Records every call and property assignment; getImageData answers with `alphaAt`. */
export function fakeContext(name = "ctx", alphaAt: (x: number, y: number) => number = () => 0) {
  const log: Call[] = [];
  const state: Record<string | symbol, unknown> = { globalAlpha: 1, name };
  const ctx = new Proxy(state, {
    get(target, key) {
      if (key in target) return target[key];
      if (key === "createPattern") return (source: unknown, repetition: string) => ({ pattern: source, repetition });
      if (key === "getImageData")
        return (x: number, y: number, w: number, h: number) => {
          log.push(["getImageData", x, y, w, h]);
          const data = new Uint8ClampedArray(w * h * 4);
          for (let j = 0; j < h; j++) for (let i = 0; i < w; i++) data[(j * w + i) * 4 + 3] = alphaAt(i, j);
          return { data };
        };
      return (...args: unknown[]) => void log.push([String(key), ...args]);
    },
    set(target, key, value) {
      target[key] = value;
      log.push([`=${String(key)}`, value]);
      return true;
    },
  });
  return { ctx: ctx as unknown as Surface2D, log };
}

export const picture = (name: string, w = 100, h = 50): Picture => ({ name, width: w, height: h }) as unknown as Picture;

export const IMAGE = picture("image", 100, 50);
export const MOSAIC = picture("mosaic");
export const BLUR = picture("blur");

export const sources = (over: Partial<FilterSources> = {}): FilterSources => ({
  unannotated: IMAGE,
  mosaic: () => MOSAIC,
  blur: () => BLUR,
  ...over,
});

export const style = { color: "red", width: 4 };
export const pts = (...xy: number[]) => Array.from({ length: xy.length / 2 }, (_, i) => ({ x: xy[2 * i], y: xy[2 * i + 1] }));
export const names = (log: Call[]) => log.map((c) => c[0]);

export function surfaces() {
  const made: { w: number; h: number; log: Call[] }[] = [];
  const make = (w: number, h: number): Drawing => {
    const { ctx, log } = fakeContext(`surface${made.length}`);
    const canvas = { width: w, height: h, id: made.length } as unknown as OffscreenCanvas;
    made.push({ w, h, log });
    return { canvas, ctx };
  };
  return { made, make };
}
