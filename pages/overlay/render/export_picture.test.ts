import { describe, expect, it } from "vitest";
import { NO_SURFACE } from "./drawing_surface";
import { exportRegion } from "./export_picture";
import { IMAGE, names, pts, sources, style, surfaces } from "./test_surfaces";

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
