import { describe, expect, it } from "vitest";
import type { Rect } from "./geometry";
import { hasAnchors } from "./handles";
import { DETECT_HINT, baseScene, dimBands, sizeLabelTop } from "./scene";
import type { EditState, Phase } from "./selection";

const VIEW = { w: 1000, h: 500 };

function scene(opts: { box?: Rect | null; hover?: Rect | null; phase?: Phase; scale?: number; edit?: Partial<EditState>; message?: string }) {
  const box = opts.box ?? null;
  const scale = opts.scale ?? 1;
  const sel = {
    box,
    hover: opts.hover ?? null,
    phase: opts.phase ?? (box ? "editing" : "detect"),
    scale,
    anchors: hasAnchors(box, scale),
    editState: { annotated: false, toolActive: false, ...opts.edit },
  } as const;
  return baseScene(sel, opts.message ?? "", VIEW, 1, false);
}

describe("dimming", () => {
  const area = (rs: Rect[]) => rs.reduce((sum, r) => sum + r.w * r.h, 0);
  it.each([
    ["in the middle", { x: 100, y: 100, w: 200, h: 100 }, 4],
    ["at the top-left corner", { x: 0, y: 0, w: 200, h: 100 }, 2],
    ["over everything", { x: 0, y: 0, w: 1000, h: 500 }, 0],
  ])("around a rectangle %s covers exactly the rest in %i bands", (_, s, bands) => {
    const result = dimBands(s, VIEW);
    expect(result).toHaveLength(bands);
    expect(area(result)).toBe(VIEW.w * VIEW.h - s.w * s.h);
  });

  it("covers everything without a rectangle", () => {
    expect(dimBands(null, VIEW)).toEqual([{ x: 0, y: 0, w: 1000, h: 500 }]);
  });
});

describe("base scene", () => {
  const big = { x: 200, y: 200, w: 400, h: 200 };

  it.each([
    ["the box, 1 pixel, in view pixels", { box: big, hover: { x: 0, y: 0, w: 5, h: 5 }, scale: 2 }, { rect: { x: 100, y: 100, w: 200, h: 100 }, line: 1 }],
    ["the hover rectangle, 2 pixels", { hover: big }, { rect: big, line: 2 }],
    ["nothing", {}, null],
  ])("outlines %s", (_, opts, selected) => {
    expect(scene(opts).selected).toEqual(selected);
  });

  it.each([
    ["a box above 80 view pixels", { box: big }, 8],
    ["a box of 80 view pixels", { box: { x: 0, y: 0, w: 160, h: 400 }, scale: 2 }, 0],
    ["a big box with a tool chosen", { box: big, edit: { toolActive: true } }, 0],
    ["a hover rectangle", { hover: big }, 0],
  ])("draws handles for %s: %i", (_, opts, count) => {
    expect(scene(opts).handles).toHaveLength(count);
  });

  it("labels the box with its size in image pixels", () => {
    expect(scene({ box: big, scale: 2 }).sizeLabel).toEqual({ text: "400 × 200 px", left: 100, top: 72 });
    expect(scene({ hover: big }).sizeLabel).toBeNull();
  });

  it.each([
    [28, 0],
    [27, 31],
    [0, 4],
  ])("puts the size label of a box at y %i at top %i", (y, top) => {
    expect(sizeLabelTop({ x: 0, y, w: 10, h: 10 })).toBe(top);
  });

  it.each([
    ["the hint while detecting", { phase: "detect" as Phase }, DETECT_HINT],
    ["nothing while editing", { box: big }, ""],
    ["a message over the hint", { phase: "detect" as Phase, message: "복사됨: #000000" }, "복사됨: #000000"],
    ["a message while editing", { box: big, message: "실패했습니다: x" }, "실패했습니다: x"],
  ])("shows %s on the message line", (_, opts, text) => {
    expect(scene(opts).message).toBe(text);
  });
});
