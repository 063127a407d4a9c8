import { describe, expect, it } from "vitest";
import type { Annotation } from "../annotate/model";
import {
  EffectCache,
  NO_SURFACE,
  blurSupported,
  exportRegion,
  paintAnnotations,
  paintRecord,
  paintSelectionIndicator,
  recordsForExport,
  type Drawing,
  type FilterSources,
  type Picture,
  type Surface2D,
} from "./paint";

type Call = [string, ...unknown[]];

/** Records every call and property assignment; getImageData answers with `alphaAt`. */
function fakeContext(name = "ctx", alphaAt: (x: number, y: number) => number = () => 0) {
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

const picture = (name: string, w = 100, h = 50): Picture => ({ name, width: w, height: h }) as unknown as Picture;

const IMAGE = picture("image", 100, 50);
const MOSAIC = picture("mosaic");
const BLUR = picture("blur");

const sources = (over: Partial<FilterSources> = {}): FilterSources => ({
  unannotated: IMAGE,
  mosaic: () => MOSAIC,
  blur: () => BLUR,
  ...over,
});

const style = { color: "red", width: 4 };
const pts = (...xy: number[]) => Array.from({ length: xy.length / 2 }, (_, i) => ({ x: xy[2 * i], y: xy[2 * i + 1] }));
const names = (log: Call[]) => log.map((c) => c[0]);

describe("painting one record", () => {
  it("sets the common settings inside save and restore", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "pen", id: 1, style, points: pts(0, 0, 10, 10) }, sources());
    expect(names(log)).toEqual(["save", "=strokeStyle", "=fillStyle", "=lineWidth", "=lineJoin", "=lineCap", "beginPath", "moveTo", "lineTo", "stroke", "restore"]);
    expect(log.slice(1, 6).map((c) => c[1])).toEqual(["red", "red", 4, "round", "round"]);
  });

  it.each<[string, Annotation, Call[]]>([
    ["rect from any corners", { kind: "rect", id: 1, style, a: { x: 30, y: 40 }, b: { x: 10, y: 20 } }, [["rect", 10, 20, 20, 20], ["stroke"]]],
    ["ellipse inscribed in the span", { kind: "ellipse", id: 1, style, a: { x: 10, y: 40 }, b: { x: 30, y: 20 } }, [["ellipse", 20, 30, 10, 10, 0, 0, 2 * Math.PI], ["stroke"]]],
    ["one-point pen as a disc", { kind: "pen", id: 1, style, points: pts(5, 6) }, [["arc", 5, 6, 2, 0, 2 * Math.PI], ["fill"]]],
    ["line through every point", { kind: "line", id: 1, style, points: pts(0, 0, 5, 0, 5, 5) }, [["moveTo", 0, 0], ["lineTo", 5, 0], ["lineTo", 5, 5], ["stroke"]]],
    ["filled highlighter as its rectangle", { kind: "marker", id: 1, style, points: pts(9, 9, 1, 2), fill: true }, [["rect", 1, 2, 8, 7], ["fill"]]],
  ])("paints a %s", (_name, record, expected) => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, record, sources());
    const drawing = log.filter((c) => ["rect", "ellipse", "arc", "moveTo", "lineTo", "stroke", "fill"].includes(c[0]));
    expect(drawing).toEqual(expected);
  });

  it("strokes a highlighter as one path at 0.4 opacity with flat caps", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "marker", id: 1, style, points: pts(0, 0, 50, 50, 50, 0, 0, 50), fill: false }, sources());
    expect(log).toContainEqual(["=globalAlpha", 0.4]);
    expect(log.filter((c) => c[0] === "=lineCap").map((c) => c[1])).toEqual(["round", "butt"]);
    expect(names(log).filter((n) => n === "beginPath" || n === "stroke")).toEqual(["beginPath", "stroke"]);
  });

  it.each<[string, Annotation, Picture]>([
    ["mosaic", { kind: "mosaic", id: 1, style, points: pts(5, 5), fill: false }, MOSAIC],
    ["blur", { kind: "blur", id: 1, style, points: pts(5, 5), fill: false }, BLUR],
    ["eraser", { kind: "eraser", id: 1, style, points: pts(5, 5) }, IMAGE],
  ])("paints a one-point %s as a disc of its picture", (_name, record, source) => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, record, sources());
    const pattern = { pattern: source, repetition: "no-repeat" };
    expect(log).toContainEqual(["=fillStyle", pattern]);
    const lastFill = log.filter((c) => c[0] === "=fillStyle").pop();
    expect(lastFill).toEqual(["=fillStyle", pattern]);
    expect(log).toContainEqual(["arc", 5, 5, 2, 0, 2 * Math.PI]);
  });

  it("asks for the copy of the record's own width", () => {
    const asked: number[] = [];
    const { ctx } = fakeContext();
    paintRecord(ctx, { kind: "mosaic", id: 1, style: { color: "red", width: 16 }, points: pts(0, 0, 9, 9), fill: true }, sources({ mosaic: (w) => (asked.push(w), MOSAIC) }));
    expect(asked).toEqual([16]);
  });

  it("paints nothing where no copy can be made", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "blur", id: 1, style, points: pts(0, 0, 9, 9), fill: true }, sources({ blur: () => null }));
    expect(names(log)).not.toContain("fill");
    expect(names(log).at(-1)).toBe("restore");
  });

  it("fills rotated text line by line at 1.25 × size", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "text", id: 1, style, at: { x: 7, y: 8 }, text: "ab\ncd", size: 20, angle: Math.PI / 2, w: 40, h: 50 }, sources());
    const steps = log.filter((c) => ["translate", "rotate", "=textBaseline", "fillText"].includes(c[0]));
    expect(steps).toEqual([["translate", 7, 8], ["rotate", Math.PI / 2], ["=textBaseline", "top"], ["fillText", "ab", 0, 0], ["fillText", "cd", 0, 25]]);
    expect(log.find((c) => c[0] === "=font")?.[1]).toMatch(/^20px .*sans-serif$/);
  });
});

describe("arrows", () => {
  const hh = 16 * Math.cos(Math.PI / 6);

  it("stops the shaft at the head's base and fills the head after it", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "arrow", id: 1, style, points: pts(0, 0, 100, 0) }, sources());
    const drawing = log.filter((c) => ["moveTo", "lineTo", "stroke", "closePath", "fill"].includes(c[0]));
    expect(drawing.map((c) => c[0])).toEqual(["moveTo", "lineTo", "stroke", "moveTo", "lineTo", "lineTo", "closePath", "fill"]);
    expect(drawing[1][1]).toBeCloseTo(100 - hh, 9);
    expect(drawing[3]).toEqual(["moveTo", 100, 0]);
  });

  it("draws no shaft when shorter than the head", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "arrow", id: 1, style, points: pts(0, 0, 5, 0) }, sources());
    expect(names(log)).not.toContain("stroke");
    expect(names(log)).toContain("fill");
  });

  it("heads only the last segment of a polyline", () => {
    const { ctx, log } = fakeContext();
    paintRecord(ctx, { kind: "arrow", id: 1, style, points: pts(0, 0, 100, 0, 100, 100) }, sources());
    expect(names(log).filter((n) => n === "fill")).toHaveLength(1);
    const shaft = log.filter((c) => c[0] === "lineTo").slice(0, 2);
    expect(shaft[0]).toEqual(["lineTo", 100, 0]);
    expect(shaft[1][2]).toBeCloseTo(100 - hh, 9);
  });
});

describe("painting a list", () => {
  const records: Annotation[] = [
    { kind: "pen", id: 1, style, points: pts(0, 0, 1, 1) },
    { kind: "rect", id: 2, style, a: { x: 0, y: 0 }, b: { x: 1, y: 1 } },
  ];

  it("clips to the box before any record and keeps records apart", () => {
    const { ctx, log } = fakeContext();
    paintAnnotations(ctx, records, sources(), { clip: { x: 10, y: 20, w: 30, h: 40 } });
    const outline = names(log).filter((n) => ["save", "restore", "clip", "stroke"].includes(n));
    expect(outline).toEqual(["save", "clip", "save", "stroke", "restore", "save", "stroke", "restore", "restore"]);
    expect(log).toContainEqual(["rect", 10, 20, 30, 40]);
  });

  it("clips nothing without a box", () => {
    const { ctx, log } = fakeContext();
    paintAnnotations(ctx, records, sources());
    expect(names(log)).not.toContain("clip");
  });

  it("restores the surface even when a record fails", () => {
    const { ctx, log } = fakeContext();
    const broken = { kind: "pen", id: 1, style, points: null } as unknown as Annotation;
    expect(() => paintAnnotations(ctx, [broken], sources())).toThrow();
    expect(names(log).filter((n) => n === "save").length).toBe(names(log).filter((n) => n === "restore").length);
  });
});

describe("selection indicator", () => {
  const look = { primary: "teal", background: "white" };

  it("outlines a shape's bounding box dashed in view pixels", () => {
    const { ctx, log } = fakeContext();
    paintSelectionIndicator(ctx, { kind: "rect", id: 1, style, a: { x: 10, y: 10 }, b: { x: 50, y: 30 } }, 2, look);
    expect(log).toContainEqual(["setLineDash", [4, 3]]);
    // Bounding box (8, 8, 44, 24) in image pixels.
    expect(log).toContainEqual(["strokeRect", 1.5, 1.5, 27, 17]);
  });

  it("gives a text four solid corner squares and a round handle", () => {
    const { ctx, log } = fakeContext();
    paintSelectionIndicator(ctx, { kind: "text", id: 1, style, at: { x: 0, y: 0 }, text: "x", size: 20, angle: 0, w: 40, h: 20 }, 1, look);
    const afterDash = log.slice(log.findIndex((c) => c[0] === "setLineDash" && (c[1] as number[]).length === 0));
    expect(afterDash.filter((c) => c[0] === "fillRect")).toHaveLength(4);
    expect(afterDash).toContainEqual(["strokeRect", 37.5, -2.5, 5, 5]);
    expect(afterDash).toContainEqual(["arc", 20, -20, 4, 0, 2 * Math.PI]);
  });
});

describe("blur support", () => {
  it.each([
    ["blurs the edge", () => 128, true],
    ["leaves the edge sharp", () => 0, false],
  ])("is detected when the engine %s", (_name, alpha, supported) => {
    const { ctx, log } = fakeContext("probe", alpha);
    expect(blurSupported(ctx)).toBe(supported);
    expect(log).toContainEqual(["=filter", "blur(2px)"]);
    expect(names(log).at(-1)).toBe("restore");
  });

  it("is off where pixels cannot be read", () => {
    const { ctx } = fakeContext();
    (ctx as unknown as Record<string, unknown>).getImageData = () => {
      throw new Error("tainted");
    };
    expect(blurSupported(ctx)).toBe(false);
  });
});

function surfaces() {
  const made: { w: number; h: number; log: Call[] }[] = [];
  const make = (w: number, h: number): Drawing => {
    const { ctx, log } = fakeContext(`surface${made.length}`);
    const canvas = { width: w, height: h, id: made.length } as unknown as OffscreenCanvas;
    made.push({ w, h, log });
    return { canvas, ctx };
  };
  return { made, make };
}

describe("effect cache", () => {
  it("makes one mosaic copy per width, pixelated through the grid", () => {
    const { made, make } = surfaces();
    const cache = new EffectCache(picture("image", 120, 60), { makeSurface: make });
    const first = cache.mosaic(8);
    expect(cache.mosaic(8)).toBe(first);
    // The copy, then halving steps down to the 20 × 10 grid, which is stretched back up unsmoothed.
    expect(made.map(({ w, h }) => [w, h])).toEqual([[120, 60], [60, 30], [30, 15], [20, 10]]);
    expect(made[0].log).toContainEqual(["=imageSmoothingEnabled", false]);
    const count = made.length;
    cache.mosaic(32);
    expect(made.length).toBeGreaterThan(count);
    expect(made.map(({ w, h }) => [w, h]).at(-1)).toEqual([5, 3]);
  });

  it("gives no copy when no surface can be made", () => {
    const cache = new EffectCache(IMAGE, { makeSurface: () => null });
    expect(cache.mosaic(8)).toBeNull();
    expect(cache.blur(8)).toBeNull();
  });

  it("blurs the padded picture with the filter and cuts out the centre", () => {
    const { made, make } = surfaces();
    const cache = new EffectCache(picture("image", 100, 50), { makeSurface: make, filterBlur: true });
    cache.blur(8);
    expect(made.map(({ w, h }) => [w, h])).toEqual([[124, 74], [124, 74], [100, 50]]);
    expect(made[0].log.filter((c) => c[0] === "drawImage")).toHaveLength(9);
    expect(made[1].log).toContainEqual(["=filter", "blur(4px)"]);
    expect(made[2].log.find((c) => c[0] === "drawImage")?.slice(2)).toEqual([12, 12, 100, 50, 0, 0, 100, 50]);
  });

  it("falls back to halving down and back up where the filter is missing", () => {
    const { made, make } = surfaces();
    const cache = new EffectCache(picture("image", 100, 50), { makeSurface: make, filterBlur: false });
    cache.blur(8);
    // Padded 124 × 74, radius 4: three halvings.
    expect(made.map(({ w, h }) => [w, h])).toEqual([[124, 74], [124, 74], [100, 50], [62, 37], [31, 19], [16, 10]]);
    expect(made[1].log.some((c) => c[0] === "=filter")).toBe(false);
    const sizesDrawn = (i: number) => made[i].log.filter((c) => c[0] === "drawImage").map((c) => c.slice(-2));
    expect(sizesDrawn(4)).toEqual([[31, 19], [31, 19]]);
    expect(sizesDrawn(1)).toEqual([[124, 74]]);
  });

  it("probes the engine once when not told", () => {
    const { made, make } = surfaces();
    const cache = new EffectCache(IMAGE, { makeSurface: make });
    cache.blur(4);
    cache.blur(16);
    const probes = made.flatMap((m) => m.log).filter((c) => c[0] === "=filter" && c[1] === "blur(2px)");
    expect(probes).toHaveLength(1);
  });
});

describe("export", () => {
  it.each([
    [{ x: 10, y: 20, w: 30, h: 40 }],
    [{ x: 99, y: 49, w: 1, h: 1 }],
  ])("gives exactly the box's pixels of %o, unscaled", (box) => {
    const { made, make } = surfaces();
    const canvas = exportRegion(IMAGE, [], box, { makeSurface: make });
    expect([canvas.width, canvas.height]).toEqual([box.w, box.h]);
    const log = made[0].log;
    expect(log).toContainEqual(["setTransform", 1, 0, 0, 1, -box.x, -box.y]);
    expect(log.find((c) => c[0] === "drawImage")).toEqual(["drawImage", IMAGE, 0, 0]);
    expect(made).toHaveLength(1);
  });

  it("paints the records after the image without clipping", () => {
    const { made, make } = surfaces();
    exportRegion(IMAGE, [{ kind: "pen", id: 1, style, points: pts(0, 0, 9, 9) }], { x: 0, y: 0, w: 10, h: 10 }, { makeSurface: make, sources: sources() });
    const steps = names(made[0].log).filter((n) => ["drawImage", "stroke", "clip"].includes(n));
    expect(steps).toEqual(["drawImage", "stroke"]);
  });

  it.each([
    ["no surface can be made", { x: 0, y: 0, w: 10, h: 10 }],
    ["the box is empty", { x: 0, y: 0, w: 0, h: 10 }],
  ])("fails when %s", (_name, box) => {
    expect(() => exportRegion(IMAGE, [], box, { makeSurface: () => null })).toThrow(NO_SURFACE);
  });

  it.each([
    ["copy_image", 1],
    ["save_image", 1],
    ["quick_save_image", 1],
    ["pin_image", 1],
    ["ocr_image", 0],
    ["scan_qr", 0],
  ] as const)("%s exports %d records", (command, count) => {
    const records: Annotation[] = [{ kind: "mosaic", id: 1, style, points: pts(0, 0, 9, 9), fill: true }];
    expect(recordsForExport(command, records)).toHaveLength(count);
  });
});
