import { describe, expect, it } from "vitest";
import { EffectCache, blurSupported } from "./effect_cache";
import { IMAGE, fakeContext, names, picture, surfaces } from "./test_surfaces";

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
