// What the tool options panel under the toolbar holds for the current tool, as plain data.
import { CUSTOM_COLOR_NAME, NAMED_COLORS, type Ink, type Tool, type WidthIndex } from "./model";

export type PanelGlyph =
  | "square"
  | "circle"
  | "line"
  | "arrow"
  | "grid"
  | "droplet"
  | "brush"
  | "dashedSquare";

export type PanelItem =
  | { kind: "tool"; tool: Tool; glyph: PanelGlyph; tooltip: string; label: string; active: boolean }
  | { kind: "fill"; fill: boolean; glyph: PanelGlyph; tooltip: string; label: string; active: boolean }
  | { kind: "width"; index: WidthIndex; dot: number; tooltip: string; label: string; active: boolean }
  | { kind: "ink"; ink: Ink; color: string; tooltip: string; label: string; active: boolean }
  | { kind: "separator" };

export interface PanelState {
  tool: Tool;
  fill: boolean;
  widthIndex: WidthIndex;
  ink: Ink;
  customColor: string;
}

const PAIRS: readonly [Tool, PanelGlyph, string][][] = [
  [
    ["rect", "square", "사각형"],
    ["ellipse", "circle", "원"],
  ],
  [
    ["line", "line", "선"],
    ["arrow", "arrow", "화살표"],
  ],
  [
    ["mosaic", "grid", "모자이크"],
    ["blur", "droplet", "블러"],
  ],
];

const FILL_TOOLS: readonly Tool[] = ["marker", "mosaic", "blur"];
const COLORLESS_TOOLS: readonly Tool[] = ["mosaic", "blur", "eraser"];
const DOTS = [6, 10, 14] as const;
const SEPARATOR: PanelItem = { kind: "separator" };

export function showsColors(tool: Tool | null): boolean {
  return tool !== null && !COLORLESS_TOOLS.includes(tool);
}

/** Left to right. */
export function panelItems(s: PanelState): PanelItem[] {
  const items: PanelItem[] = [];
  const pair = PAIRS.find((members) => members.some(([tool]) => tool === s.tool));
  if (pair) {
    for (const [tool, glyph, name] of pair) {
      items.push({ kind: "tool", tool, glyph, tooltip: `${name} (Tab)`, label: name, active: tool === s.tool });
    }
    items.push(SEPARATOR);
  }
  if (FILL_TOOLS.includes(s.tool)) {
    items.push({ kind: "fill", fill: false, glyph: "brush", tooltip: "붓", label: "붓", active: !s.fill });
    items.push({ kind: "fill", fill: true, glyph: "dashedSquare", tooltip: "사각형", label: "사각형", active: s.fill });
    items.push(SEPARATOR);
  }
  const widthTip = s.tool === "text" ? "글자 크기 (휠, 1 2)" : "굵기 (휠, 1 2)";
  DOTS.forEach((dot, i) => {
    items.push({ kind: "width", index: i as WidthIndex, dot, tooltip: widthTip, label: `굵기 ${i + 1}`, active: i === s.widthIndex });
  });
  if (showsColors(s.tool)) {
    items.push(SEPARATOR);
    for (const c of NAMED_COLORS) {
      items.push({ kind: "ink", ink: c.ink, color: c.color, tooltip: c.name, label: c.name, active: c.ink === s.ink });
    }
    items.push({ kind: "ink", ink: "custom", color: s.customColor, tooltip: CUSTOM_COLOR_NAME, label: CUSTOM_COLOR_NAME, active: s.ink === "custom" });
  }
  return items;
}

/** A click on the custom swatch: which ink follows and whether the picker is open after it. */
export function customSwatchClick(ink: Ink, pickerOpen: boolean): { ink: Ink; pickerOpen: boolean } {
  return ink === "custom" ? { ink, pickerOpen: !pickerOpen } : { ink: "custom", pickerOpen: true };
}

export function pickerShown(tool: Tool | null, ink: Ink, pickerOpen: boolean): boolean {
  return pickerOpen && ink === "custom" && showsColors(tool);
}
