import { describe, expect, it } from "vitest";
import { NO_SURFACE } from "../shared/canvas_backing";
import { SurfacePictures } from "./picture_composer";
import { FROZEN_SIZE_HEADER } from "./render/export_picture";
import type { Surface } from "./surface";

const fakeSurface = (disposed: boolean) => ({ bitmap: { width: 100, height: 50 }, effects: {}, disposed }) as unknown as Surface;

describe("pictures of a surface", () => {
  it("refuses once its capture is gone", async () => {
    await expect(new SurfacePictures(fakeSurface(true)).compose({ x: 0, y: 0, w: 10, h: 10 }, [], "rgba")).rejects.toThrow(NO_SURFACE);
  });

  it("leaves a plain copy inside the image to the core's own crop", async () => {
    const body = await new SurfacePictures(fakeSurface(false)).compose({ x: 10, y: 5, w: 30, h: 20 }, [], "rgba");
    expect(body.bytes.byteLength).toBe(0);
    expect(body.headers).toEqual({ [FROZEN_SIZE_HEADER]: "30,20" });
  });
});
