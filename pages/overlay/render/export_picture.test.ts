import { describe, expect, it } from "vitest";
import { NO_SURFACE } from "../../shared/canvas_backing";
import { exportRegion, frozenPictureBody, pictureBody } from "./export_picture";
import { IMAGE, fakeContext, names, pts, sources, style, surfaces } from "./test_surfaces";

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
});

describe("picture body", () => {
  it("hands over every pixel with the size that reads them", async () => {
    const { ctx, log } = fakeContext("export", (x, y) => x + 10 * y);
    const canvas = { width: 3, height: 2, getContext: () => ctx } as unknown as OffscreenCanvas;
    const body = await pictureBody(canvas, "rgba");
    expect(body.headers).toEqual({ "x-rgba-size": "3,2" });
    expect(log).toContainEqual(["getImageData", 0, 0, 3, 2]);
    expect(Array.from(new Uint8Array(body.bytes)).filter((_, i) => i % 4 === 3)).toEqual([0, 1, 2, 10, 11, 12]);
  });

  it("is a PNG file without headers when asked for one", async () => {
    const png = new Uint8Array([0x89, 0x50, 0x4e, 0x47]);
    const canvas = { convertToBlob: async () => new Blob([png]) } as unknown as OffscreenCanvas;
    const body = await pictureBody(canvas, "png");
    expect(body.headers).toEqual({});
    expect(new Uint8Array(body.bytes)).toEqual(png);
  });

  it("fails in the system's words when the canvas gives no context", async () => {
    const canvas = { width: 1, height: 1, getContext: () => null } as unknown as OffscreenCanvas;
    await expect(pictureBody(canvas, "rgba")).rejects.toThrow(NO_SURFACE);
  });
});

describe("frozen picture body", () => {
  const image = { width: 100, height: 50 };
  it.each([
    ["the whole image", { x: 0, y: 0, w: 100, h: 50 }, "100,50"],
    ["a rounded box inside", { x: 10.4, y: 4.6, w: 20.5, h: 9.4 }, "21,9"],
  ])("names %s by its size and sends no pixels", (_name, box, size) => {
    const body = frozenPictureBody(box, image);
    expect(body?.headers).toEqual({ "x-frozen-size": size });
    expect(body?.bytes.byteLength).toBe(0);
  });

  it.each([
    ["left of the image", { x: -1, y: 0, w: 10, h: 10 }],
    ["past the right edge", { x: 95, y: 0, w: 6, h: 10 }],
    ["past the bottom", { x: 0, y: 45, w: 10, h: 6 }],
    ["empty", { x: 0, y: 0, w: 0.2, h: 10 }],
  ])("is none when the box is %s", (_name, box) => {
    expect(frozenPictureBody(box, image)).toBeNull();
  });
});
