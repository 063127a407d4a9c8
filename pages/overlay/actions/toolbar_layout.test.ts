import { describe, expect, it } from "vitest";
import { columnPlacement, groupClick, toolbarItems, type ToolbarItem } from "./toolbar_layout";

const column = { w: 150, h: 40 };

describe("toolbar column placement", () => {
  // Scale 2: the box is given in image pixels and placed in view pixels.
  it.each([
    ["below the box when it fits", { x: 200, y: 100, w: 400, h: 200 }, { w: 1000, h: 800 }, { x: 150, y: 156 }],
    ["below when it ends exactly at the bottom", { x: 200, y: 100, w: 400, h: 200 }, { w: 1000, h: 196 }, { x: 150, y: 156 }],
    ["above a box touching the bottom", { x: 200, y: 1400, w: 400, h: 200 }, { w: 1000, h: 800 }, { x: 150, y: 654 }],
    ["above when it starts exactly at the top", { x: 200, y: 92, w: 400, h: 308 }, { w: 1000, h: 200 }, { x: 150, y: 0 }],
    ["inside the bottom of a box as high as the screen", { x: 200, y: 0, w: 400, h: 1600 }, { w: 1000, h: 800 }, { x: 150, y: 754 }],
    ["clamped to the left edge", { x: 0, y: 100, w: 200, h: 200 }, { w: 1000, h: 800 }, { x: 0, y: 156 }],
    ["at zero when the client is narrower than the column", { x: 0, y: 100, w: 200, h: 200 }, { w: 100, h: 800 }, { x: 0, y: 156 }],
  ])("%s", (_, box, client, expected) => {
    expect(columnPlacement({ box, scale: 2, column, client })).toEqual(expected);
  });
});

const tooltips = (items: ToolbarItem[]): string[] => items.map((i) => (i.kind === "separator" ? "|" : i.tooltip));

describe("toolbar items", () => {
  it("lists the buttons left to right with shortcut labels, without recognition", () => {
    expect(tooltips(toolbarItems(false))).toEqual([
      "사각형·원",
      "화살표·선 (클릭: 꺾은선)",
      "펜",
      "형광펜",
      "모자이크·블러",
      "텍스트",
      "지우개",
      "|",
      "실행 취소 (Ctrl+Z)",
      "다시 실행 (Ctrl+Y)",
      "|",
      "닫기 (Esc)",
      "스크롤 캡처 (Ctrl+L)",
      "고정 (Ctrl+T)",
      "저장 (Ctrl+S)",
      "복사 (Ctrl+C)",
    ]);
  });

  it("puts the recognition buttons between scroll capture and pin when switched on", () => {
    const names = tooltips(toolbarItems(true));
    expect(names.slice(12, 15)).toEqual(["스크롤 캡처 (Ctrl+L)", "글자 인식 (OCR, 클립보드로 복사)", "QR 코드 읽기 (클립보드로 복사)"]);
    expect(names).toHaveLength(18);
  });

  it("is built without recognition by default", () => {
    expect(toolbarItems()).toEqual(toolbarItems(false));
  });
});

describe("tool group click", () => {
  it.each([
    ["sets the first member when nothing is chosen", ["rect", "ellipse"], null, "rect"],
    ["sets the first member when another group is active", ["arrow", "line"], "pen", "arrow"],
    ["sets no tool when the first member is active", ["rect", "ellipse"], "rect", null],
    ["sets no tool when the second member is active", ["mosaic", "blur"], "blur", null],
  ] as const)("%s", (_, group, current, expected) => {
    expect(groupClick(group, current)).toBe(expected);
  });
});
