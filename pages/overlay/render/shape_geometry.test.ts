import { describe, expect, it } from "vitest";
import type { TextRecord } from "../annotate/model";
import {
  arrowHead,
  arrowShaft,
  blurPadding,
  blurRadius,
  boxIndicator,
  exportFrame,
  downscaleSizes,
  halvingSizes,
  headLength,
  mosaicGrid,
  paddingBands,
  spanOf,
  textIndicator,
  textLines,
} from "./shape_geometry";

const close = (p: { x: number; y: number }, x: number, y: number) => {
  expect(p.x).toBeCloseTo(x, 9);
  expect(p.y).toBeCloseTo(y, 9);
};

describe("arrow head", () => {
  it.each([
    [1, 10],
    [2, 10],
    [2.5, 10],
    [3, 12],
    [8, 32],
  ])("width %d gives a head %d long", (lw, length) => {
    expect(headLength(lw)).toBe(length);
  });

  it("points along the last segment with corners 30 degrees either side", () => {
    const head = arrowHead({ x: 0, y: 0 }, { x: 100, y: 0 }, 2);
    const hh = 10 * Math.cos(Math.PI / 6);
    close(head.shaftEnd, 100 - hh, 0);
    close(head.tip, 100, 0);
    close(head.corners[0], 100 - hh, -5);
    close(head.corners[1], 100 - hh, 5);
  });

  it("follows a diagonal segment", () => {
    const head = arrowHead({ x: 0, y: 0 }, { x: 30, y: 40 }, 5);
    // L = 20, hh = 20 cos 30°, d = 50.
    const k = (50 - 20 * Math.cos(Math.PI / 6)) / 50;
    close(head.shaftEnd, 30 * k, 40 * k);
    const mid = { x: (head.corners[0].x + head.corners[1].x) / 2, y: (head.corners[0].y + head.corners[1].y) / 2 };
    close(mid, head.shaftEnd.x, head.shaftEnd.y);
    expect(Math.hypot(head.corners[0].x - 30, head.corners[0].y - 40)).toBeCloseTo(20, 9);
  });

  it.each([
    ["shorter than the head", { x: 95, y: 0 }],
    ["exactly the head height", { x: 100 - 10 * Math.cos(Math.PI / 6), y: 0 }],
    ["of zero length", { x: 100, y: 0 }],
  ])("a segment %s has no shaft", (_name, s) => {
    const head = arrowHead(s, { x: 100, y: 0 }, 1);
    close(head.shaftEnd, s.x, s.y);
  });

  it("still points from the second-to-last point when too short for a shaft", () => {
    const head = arrowHead({ x: 0, y: 5 }, { x: 0, y: 0 }, 1);
    // Pointing up: both corners lie below the tip.
    expect(head.corners[0].y).toBeGreaterThan(0);
    expect(head.corners[1].y).toBeGreaterThan(0);
    expect(head.corners[0].x).toBeCloseTo(-head.corners[1].x, 9);
  });

  it("pulls back only the last point of a polyline", () => {
    const points = [
      { x: 0, y: 0 },
      { x: 50, y: 0 },
      { x: 50, y: 50 },
    ];
    const shaft = arrowShaft(points, 1);
    expect(shaft.slice(0, 2)).toEqual(points.slice(0, 2));
    close(shaft[2], 50, 50 - 10 * Math.cos(Math.PI / 6));
  });
});

describe("rectangle span", () => {
  it.each([
    [{ x: 10, y: 20 }, { x: 4, y: 2 }],
    [{ x: 4, y: 20 }, { x: 10, y: 2 }],
    [{ x: 4, y: 2 }, { x: 10, y: 20 }],
  ])("is the same whichever corners are given (%o, %o)", (a, b) => {
    expect(spanOf(a, b)).toEqual({ x: 4, y: 2, w: 6, h: 18 });
  });

  it("is not clamped to the image", () => {
    expect(spanOf({ x: -5, y: -5 }, { x: 5, y: 5 })).toEqual({ x: -5, y: -5, w: 10, h: 10 });
  });
});

describe("mosaic grid", () => {
  it.each([
    // width, image, block, cols, rows
    [4, { w: 1920, h: 1080 }, 6, 320, 180],
    [8, { w: 1920, h: 1080 }, 6, 320, 180],
    [16, { w: 1920, h: 1080 }, 12, 160, 90],
    [32, { w: 1920, h: 1080 }, 24, 80, 45],
    [10, { w: 1920, h: 1080 }, 8, 240, 135],
    [32, { w: 5, h: 5 }, 24, 1, 1],
    [8, { w: 100, h: 10 }, 6, 17, 2],
  ])("width %d on %o: blocks of %d, %d × %d", (lw, image, block, cols, rows) => {
    expect(mosaicGrid(image, lw)).toEqual({ block, cols, rows });
  });
});

describe("blur radius", () => {
  it.each([
    [2, 4, 12],
    [8, 4, 12],
    [9, 5, 15],
    [16, 8, 24],
    [32, 16, 48],
  ])("width %d gives radius %d and padding %d", (lw, radius, padding) => {
    expect(blurRadius(lw)).toBe(radius);
    expect(blurPadding(lw)).toBe(padding);
  });
});

describe("padding bands", () => {
  const image = { w: 40, h: 30 };
  const p = 12;
  const bands = paddingBands(image, p);

  it("cover the padded picture exactly once", () => {
    const W = image.w + 2 * p;
    const H = image.h + 2 * p;
    const cover = new Uint8Array(W * H);
    for (const { to } of bands) for (let y = to.y; y < to.y + to.h; y++) for (let x = to.x; x < to.x + to.w; x++) cover[y * W + x]++;
    expect(cover.every((n) => n === 1)).toBe(true);
  });

  it("take each band from the adjacent edge of the image", () => {
    for (const { from, to } of bands.slice(1)) {
      // Stretched bands read one row, one column or one pixel on the side facing them.
      const facing = (lo: number, size: number) => (lo < p ? 0 : lo >= p + size ? size - 1 : null);
      const fx = facing(to.x, image.w);
      const fy = facing(to.y, image.h);
      if (fx !== null) expect(from).toMatchObject({ x: fx, w: 1 });
      else expect(from).toMatchObject({ x: 0, w: image.w });
      if (fy !== null) expect(from).toMatchObject({ y: fy, h: 1 });
      else expect(from).toMatchObject({ y: 0, h: image.h });
    }
  });

  it("draw the image itself first, unscaled at (p, p)", () => {
    expect(bands[0]).toEqual({ from: { x: 0, y: 0, w: 40, h: 30 }, to: { x: 12, y: 12, w: 40, h: 30 } });
  });
});

describe("halving sizes", () => {
  it.each([
    // padded, radius, sizes
    [{ w: 100, h: 60 }, 4, [{ w: 50, h: 30 }, { w: 25, h: 15 }, { w: 13, h: 8 }]],
    [{ w: 100, h: 60 }, 1, [{ w: 50, h: 30 }]],
    [{ w: 100, h: 60 }, 0, [{ w: 50, h: 30 }]],
    [{ w: 3, h: 1 }, 8, [{ w: 2, h: 1 }, { w: 1, h: 1 }, { w: 1, h: 1 }, { w: 1, h: 1 }]],
    [{ w: 1000, h: 1000 }, 6, [{ w: 500, h: 500 }, { w: 250, h: 250 }, { w: 125, h: 125 }, { w: 63, h: 63 }]],
  ])("%o with radius %d steps through %o", (padded, radius, sizes) => {
    expect(halvingSizes(padded, radius)).toEqual(sizes);
  });
});

describe("mosaic downscale steps", () => {
  it.each([
    ["4K to blocks of 12", { w: 3840, h: 2160 }, { w: 320, h: 180 }, [[1920, 1080], [960, 540], [480, 270], [320, 180]]],
    ["exact halvings end on the grid once", { w: 64, h: 32 }, { w: 16, h: 8 }, [[32, 16], [16, 8]]],
    ["odd sizes round up", { w: 25, h: 9 }, { w: 4, h: 2 }, [[13, 5], [7, 3], [4, 2]]],
    ["less than half goes straight", { w: 30, h: 30 }, { w: 20, h: 20 }, [[20, 20]]],
    ["each axis on its own", { w: 100, h: 10 }, { w: 10, h: 10 }, [[50, 10], [25, 10], [13, 10], [10, 10]]],
    ["one block", { w: 5, h: 3 }, { w: 1, h: 1 }, [[3, 2], [2, 1], [1, 1]]],
  ])("%s", (_, from, to, steps) => {
    expect(downscaleSizes(from, to).map((s) => [s.w, s.h])).toEqual(steps);
  });
});

describe("export frame", () => {
  it.each([
    [{ x: 10, y: 20, w: 300, h: 200 }, { w: 300, h: 200, shift: { x: -10, y: -20 } }],
    [{ x: 0, y: 0, w: 1, h: 1 }, { w: 1, h: 1, shift: { x: -0, y: -0 } }],
    [{ x: 5, y: 7, w: 1, h: 1 }, { w: 1, h: 1, shift: { x: -5, y: -7 } }],
  ])("%o gives exactly the box's pixels", (box, frame) => {
    expect(exportFrame(box)).toEqual(frame);
  });

  it.each([
    { x: 0, y: 0, w: 0, h: 10 },
    { x: 0, y: 0, w: 10, h: 0 },
    { x: 0, y: 0, w: 0.2, h: 10 },
  ])("an empty box %o has no frame", (box) => {
    expect(exportFrame(box)).toBeNull();
  });
});

describe("text lines", () => {
  it.each([
    ["one", 20, [{ text: "one", y: 0 }]],
    ["a\nb\nc", 20, [{ text: "a", y: 0 }, { text: "b", y: 25 }, { text: "c", y: 50 }]],
    ["a\r\n\nb", 16, [{ text: "a", y: 0 }, { text: "", y: 20 }, { text: "b", y: 40 }]],
  ])("%j at size %d", (text, size, lines) => {
    expect(textLines(text, size)).toEqual(lines);
  });
});

describe("selection indicator", () => {
  it("outlines the bounding box in view pixels, 2.5 pixels outside", () => {
    expect(boxIndicator({ x: 20, y: 40, w: 100, h: 60 }, 2)).toEqual({ x: 7.5, y: 17.5, w: 55, h: 35 });
  });

  it("places a text's handle 20 view pixels above the top edge's middle, whatever the scale", () => {
    const text: TextRecord = { kind: "text", id: 1, style: { color: "red", width: 2 }, at: { x: 100, y: 100 }, text: "x", size: 32, angle: Math.PI / 2, w: 80, h: 40 };
    const ind = textIndicator(text, 2);
    // Turned 90° clockwise: the top edge runs downwards from `at`, "above" is +x.
    close(ind.corners[0], 50, 50);
    close(ind.corners[1], 50, 90);
    close(ind.topMiddle, 50, 70);
    close(ind.handle, 70, 70);
    expect(ind.squares[0]).toEqual({ fill: { x: 47, y: 47, w: 6, h: 6 }, outline: { x: 47.5, y: 47.5, w: 5, h: 5 } });
  });
});
