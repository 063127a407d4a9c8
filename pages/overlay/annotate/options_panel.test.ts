import { describe, expect, it } from "vitest";
import type { Tool } from "./model";
import { customSwatchClick, panelItems, pickerShown, type PanelItem, type PanelState } from "./options_panel";

const state = (tool: Tool, s: Partial<PanelState> = {}): PanelState => ({
  tool,
  fill: false,
  widthIndex: 1,
  ink: "red",
  customColor: "rgb(255 0 0 / 1)",
  ...s,
});

/** One letter per item: t tool, f fill, w width, c colour, | separator. */
const shape = (items: PanelItem[]): string =>
  items.map((i) => ({ tool: "t", fill: "f", width: "w", ink: "c", separator: "|" })[i.kind]).join("");

describe("tool options panel", () => {
  it.each<[Tool, string]>([
    ["rect", "tt|www|ccccccccc"],
    ["arrow", "tt|www|ccccccccc"],
    ["pen", "www|ccccccccc"],
    ["marker", "ff|www|ccccccccc"],
    ["mosaic", "tt|ff|www"],
    ["blur", "tt|ff|www"],
    ["text", "www|ccccccccc"],
    ["eraser", "www"],
  ])("%s shows %s", (tool, expected) => {
    expect(shape(panelItems(state(tool)))).toBe(expected);
  });

  it("marks the current variant, fill, width and colour", () => {
    const items = panelItems(state("blur", { fill: true, widthIndex: 2 }));
    const active = items.filter((i) => i.kind !== "separator" && i.active);
    expect(active.map((i) => i.kind !== "separator" && i.label)).toEqual(["블러", "사각형", "굵기 3"]);
    const pair = items.filter((i) => i.kind === "tool");
    expect(pair.map((i) => i.kind === "tool" && i.tooltip)).toEqual(["모자이크 (Tab)", "블러 (Tab)"]);
  });

  it("names the width buttons for text as sizes", () => {
    const widths = panelItems(state("text")).filter((i) => i.kind === "width");
    expect(widths.map((i) => i.kind === "width" && [i.tooltip, i.label, i.dot])).toEqual([
      ["글자 크기 (휠, 1 2)", "굵기 1", 6],
      ["글자 크기 (휠, 1 2)", "굵기 2", 10],
      ["글자 크기 (휠, 1 2)", "굵기 3", 14],
    ]);
  });

  it("ends the colours with the custom swatch in the custom colour", () => {
    const items = panelItems(state("pen", { ink: "custom", customColor: "rgb(1 2 3 / 0.5)" }));
    expect(items[items.length - 1]).toMatchObject({ kind: "ink", ink: "custom", label: "사용자 색", color: "rgb(1 2 3 / 0.5)", active: true });
  });
});

describe("custom colour picker", () => {
  it.each([
    ["a named ink switches to custom and opens", "red", false, { ink: "custom", pickerOpen: true }],
    ["custom and closed opens", "custom", false, { ink: "custom", pickerOpen: true }],
    ["custom and open closes", "custom", true, { ink: "custom", pickerOpen: false }],
  ] as const)("swatch click: %s", (_, ink, open, after) => {
    expect(customSwatchClick(ink, open)).toEqual(after);
  });

  it.each([
    ["pen", "custom", true, true],
    ["pen", "red", true, false],
    ["mosaic", "custom", true, false],
    ["pen", "custom", false, false],
  ] as const)("with %s, ink %s and open %s it is shown: %s", (tool, ink, open, shown) => {
    expect(pickerShown(tool, ink, open)).toBe(shown);
  });
});
