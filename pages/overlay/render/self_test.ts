// Pixel checks that need the real engine; the end-to-end test runs them inside the web view.
import type { Annotation } from "../annotate/model";
import { makeSurface, type Picture } from "./drawing_surface";
import { EffectCache } from "./effect_cache";
import { exportRegion } from "./export_picture";
import { encodePng } from "../../shared/png_file";

type Fill = (x: number, y: number) => [number, number, number];

function picture(w: number, h: number, fill: Fill): Picture {
  const drawing = makeSurface(w, h);
  if (!drawing) throw new Error("no surface");
  const image = new ImageData(w, h);
  for (let y = 0; y < h; y++)
    for (let x = 0; x < w; x++) {
      const [r, g, b] = fill(x, y);
      image.data.set([r, g, b, 255], (y * w + x) * 4);
    }
  (drawing.ctx as unknown as { putImageData(d: ImageData, x: number, y: number): void }).putImageData(image, 0, 0);
  return drawing.canvas;
}

type Pixel = (x: number, y: number) => [number, number, number, number];

function render(image: Picture, records: Annotation[]): Pixel {
  const canvas = exportRegion(image, records, { x: 0, y: 0, w: image.width, h: image.height }, { sources: new EffectCache(image) });
  const ctx = canvas.getContext("2d") as CanvasRenderingContext2D;
  const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
  return (x, y) => {
    const i = (y * canvas.width + x) * 4;
    return [data[i], data[i + 1], data[i + 2], data[i + 3]];
  };
}

const WHITE: Fill = () => [255, 255, 255];
const noise: Fill = (x, y) => {
  const v = (Math.imul(x * 73856093 ^ y * 19349663, 2654435761) >>> 24) & 255;
  return [v, 255 - v, (v * 7) & 255];
};
const dark = (p: number[]) => p[0] + p[1] + p[2] < 200;
const near = (a: number[], b: number[], tolerance: number) => a.every((v, i) => Math.abs(v - b[i]) <= tolerance);
const style = (color: string, width: number) => ({ color, width });
const pts = (...xy: number[]) => Array.from({ length: xy.length / 2 }, (_, i) => ({ x: xy[2 * i], y: xy[2 * i + 1] }));

type Check = [string, () => boolean | Promise<boolean>];

const CHECKS: Check[] = [
  [
    "arrow: shaft and head painted, nothing past the tip",
    () => {
      const px = render(picture(100, 40, WHITE), [{ kind: "arrow", id: 1, style: style("#000", 4), points: pts(10, 20, 90, 20) }]);
      return dark(px(30, 20)) && dark(px(86, 20)) && dark(px(80, 24)) && !dark(px(93, 20));
    },
  ],
  [
    "highlighter: two strokes darken their overlap, one self-crossing stroke does not",
    () => {
      const image = picture(100, 40, WHITE);
      const two = render(image, [
        { kind: "marker", id: 1, style: style("#000", 10), points: pts(0, 20, 100, 20), fill: false },
        { kind: "marker", id: 2, style: style("#000", 10), points: pts(50, 0, 50, 40), fill: false },
      ]);
      const one = render(image, [{ kind: "marker", id: 1, style: style("#000", 10), points: pts(5, 20, 90, 20, 90, 5, 50, 5, 50, 38), fill: false }]);
      return two(50, 20)[0] < two(20, 20)[0] - 10 && near(one(50, 20), one(20, 20), 2);
    },
  ],
  [
    "mosaic: blocks line up across strokes of one width, thicker strokes have larger blocks",
    () => {
      const image = picture(120, 60, noise);
      const px = render(image, [
        { kind: "mosaic", id: 1, style: style("#000", 8), points: pts(0, 0, 39, 30), fill: true },
        { kind: "mosaic", id: 2, style: style("#000", 8), points: pts(39, 0, 80, 30), fill: true },
        { kind: "mosaic", id: 3, style: style("#000", 32), points: pts(0, 30, 120, 60), fill: true },
      ]);
      // Blocks of 6 from the origin: x 36..41 is one block split between the two strokes.
      const sameBlock = near(px(37, 13), px(41, 13), 0) && near(px(36, 12), px(41, 17), 0);
      const edge = !near(px(35, 13), px(36, 13), 0) || !near(px(41, 13), px(42, 13), 0);
      // Blocks of 24: rows 48..59 lie in one block.
      const large = near(px(0, 48), px(23, 59), 0);
      return sameBlock && edge && large;
    },
  ],
  [
    "mosaic: a block is the average of all its pixels, so a thin line greys it rather than deciding it",
    () => {
      // White with a black line every 12 columns: width 16 gives blocks of 12, each holding one line.
      const image = picture(240, 48, (x) => (x % 12 === 5 ? [0, 0, 0] : [255, 255, 255]));
      const px = render(image, [{ kind: "mosaic", id: 1, style: style("#000", 16), points: pts(0, 0, 240, 48), fill: true }]);
      const samples = [px(6, 6), px(100, 30), px(230, 40)];
      // 11 of 12 white: about 234; a sampled line pixel would give 0, missing it 255.
      return samples.every((p) => p[0] > 200 && p[0] < 250);
    },
  ],
  [
    "blur: a rectangle at the image border has no dark or transparent fringe",
    () => {
      const px = render(picture(80, 60, (x) => (x < 40 ? [40, 40, 40] : [220, 220, 220])), [
        { kind: "blur", id: 1, style: style("#000", 16), points: pts(0, 0, 80, 60), fill: true },
      ]);
      const corners = [px(0, 0), px(0, 59), px(79, 0), px(79, 59)];
      const kept = near(corners[0], [40, 40, 40, 255], 6) && near(corners[1], [40, 40, 40, 255], 6);
      const bright = near(corners[2], [220, 220, 220, 255], 6) && near(corners[3], [220, 220, 220, 255], 6);
      const blurred = px(40, 0)[0] > 60 && px(40, 0)[0] < 200 && px(40, 0)[3] === 255;
      return kept && bright && blurred;
    },
  ],
  [
    "eraser: shows the capture over earlier annotations, later ones stay",
    () => {
      const px = render(picture(100, 40, WHITE), [
        { kind: "pen", id: 1, style: style("#000", 20), points: pts(0, 20, 100, 20) },
        { kind: "eraser", id: 2, style: style("#000", 12), points: pts(40, 20, 60, 20) },
        { kind: "pen", id: 3, style: style("#f00", 6), points: pts(50, 0, 50, 40) },
      ]);
      return near(px(44, 20), [255, 255, 255, 255], 2) && dark(px(20, 20)) && near(px(50, 20), [255, 0, 0, 255], 2);
    },
  ],
  [
    "text: rotated by 90 degrees, lines 1.25 × size apart",
    () => {
      const px = render(picture(100, 100, WHITE), [
        { kind: "text", id: 1, style: style("#000", 2), at: { x: 80, y: 10 }, text: "MMM\nMMM", size: 20, angle: Math.PI / 2, w: 60, h: 45 },
      ]);
      const inkIn = (x0: number, x1: number, y0: number, y1: number) => {
        for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) if (dark(px(x, y))) return true;
        return false;
      };
      // Local +y runs towards −x: line 0 in x 60..80, line 1 in x 35..55, nothing right of `at` or above it.
      return inkIn(62, 80, 12, 70) && inkIn(37, 55, 12, 70) && !inkIn(82, 100, 0, 100) && !inkIn(0, 100, 0, 8);
    },
  ],
  [
    "export: a 1 × 1 box gives a 1 × 1 PNG",
    async () => {
      const bytes = new Uint8Array(await encodePng(exportRegion(picture(10, 10, noise), [], { x: 4, y: 4, w: 1, h: 1 })));
      const view = new DataView(bytes.buffer);
      return bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47 && view.getUint32(16) === 1 && view.getUint32(20) === 1;
    },
  ],
];

/** Names of the failed checks; empty when all pass. */
export async function selfTestPixels(): Promise<string[]> {
  const failures: string[] = [];
  for (const [name, check] of CHECKS) {
    try {
      if (!(await check())) failures.push(name);
    } catch (error) {
      failures.push(`${name}: ${String(error)}`);
    }
  }
  return failures;
}
