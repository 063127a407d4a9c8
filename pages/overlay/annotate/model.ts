// Annotation records are plain data in image pixels; nothing here knows the view or the editor.
import { clamp, type Point } from "../geometry";

export type Tool = "rect" | "ellipse" | "line" | "arrow" | "pen" | "marker" | "mosaic" | "blur" | "text" | "eraser";

export const TOOLS: readonly Tool[] = ["rect", "ellipse", "line", "arrow", "pen", "marker", "mosaic", "blur", "text", "eraser"];

const VARIANTS: Partial<Record<Tool, Tool>> = {
  rect: "ellipse",
  ellipse: "rect",
  line: "arrow",
  arrow: "line",
  mosaic: "blur",
  blur: "mosaic",
};

/** The tool's pair, or the tool itself when it has none. */
export function variantOf(tool: Tool): Tool {
  return VARIANTS[tool] ?? tool;
}

export type NamedInk = "red" | "orange" | "yellow" | "green" | "blue" | "purple" | "black" | "white";
export type Ink = NamedInk | "custom";

export interface NamedColor {
  ink: NamedInk;
  name: string;
  color: string;
}

/** Toolbar order. */
export const NAMED_COLORS: readonly NamedColor[] = [
  { ink: "red", name: "빨강", color: "oklch(62.8% 0.258 29.2)" },
  { ink: "orange", name: "주황", color: "oklch(75% 0.18 55)" },
  { ink: "yellow", name: "노랑", color: "oklch(90% 0.18 100)" },
  { ink: "green", name: "초록", color: "oklch(72% 0.19 145)" },
  { ink: "blue", name: "파랑", color: "oklch(62% 0.2 255)" },
  { ink: "purple", name: "보라", color: "oklch(60% 0.22 300)" },
  { ink: "black", name: "검정", color: "oklch(15% 0 0)" },
  { ink: "white", name: "흰색", color: "oklch(99% 0 0)" },
];

export const CUSTOM_COLOR_NAME = "사용자 색";

export interface CustomColor {
  rgb: { r: number; g: number; b: number };
  alpha: number;
}

export const INITIAL_CUSTOM: CustomColor = { rgb: { r: 255, g: 0, b: 0 }, alpha: 1 };

export function customColorString(custom: CustomColor): string {
  const { r, g, b } = custom.rgb;
  return `rgb(${r} ${g} ${b} / ${clamp(custom.alpha, 0, 1)})`;
}

export function colorString(ink: Ink, custom: CustomColor): string {
  if (ink === "custom") return customColorString(custom);
  return NAMED_COLORS.find((c) => c.ink === ink)!.color;
}

export type WidthIndex = 0 | 1 | 2;

export const INITIAL_WIDTH_INDEX: WidthIndex = 1;

/** View pixels per width index. */
export const BASE_WIDTHS = [2, 4, 8] as const;
export const TEXT_SIZES = [16, 24, 36] as const;
export const TEXT_LINE_HEIGHT = 1.25;

export function widthStep(index: WidthIndex, delta: number): WidthIndex {
  return clamp(index + delta, 0, 2) as WidthIndex;
}

export function toolFactor(tool: Tool): number {
  switch (tool) {
    case "marker":
    case "eraser":
      return 3;
    case "mosaic":
    case "blur":
      return 4;
    default:
      return 1;
  }
}

/** Stroke width in image pixels. */
export function strokeWidth(tool: Tool, index: WidthIndex, scale: number): number {
  return BASE_WIDTHS[index] * scale * toolFactor(tool);
}

/** Font size in image pixels. */
export function textSize(index: WidthIndex, scale: number): number {
  return TEXT_SIZES[index] * scale;
}

/** One flag for the highlighter, one shared by mosaic and blur. */
export interface FillFlags {
  marker: boolean;
  obscure: boolean;
}

export const INITIAL_FILL: FillFlags = { marker: false, obscure: false };

function fillGroup(tool: Tool | null): keyof FillFlags | null {
  if (tool === "marker") return "marker";
  if (tool === "mosaic" || tool === "blur") return "obscure";
  return null;
}

export function fillFor(tool: Tool | null, flags: FillFlags): boolean {
  const group = fillGroup(tool);
  return group !== null && flags[group];
}

/** Flips the current tool's group flag; other tools have none to flip. */
export function toggleFill(tool: Tool | null, flags: FillFlags): FillFlags {
  const group = fillGroup(tool);
  return group === null ? flags : { ...flags, [group]: !flags[group] };
}

export interface Style {
  color: string;
  width: number;
}

/** The `id` of the record shown while its gesture is still in progress. */
export const DRAFT_ID = 0;

interface Base {
  id: number;
  style: Style;
}

export type BoxKind = "rect" | "ellipse";
export type LineKind = "line" | "arrow";
export type FreehandKind = "pen" | "eraser";
export type AreaKind = "marker" | "mosaic" | "blur";

export interface BoxRecord extends Base {
  kind: BoxKind;
  a: Point;
  b: Point;
}

export interface LineRecord extends Base {
  kind: LineKind;
  points: Point[];
}

export interface FreehandRecord extends Base {
  kind: FreehandKind;
  points: Point[];
}

/** With `fill`, exactly the rectangle's start and end corners. */
export interface AreaRecord extends Base {
  kind: AreaKind;
  points: Point[];
  fill: boolean;
}

export interface TextRecord extends Base {
  kind: "text";
  at: Point;
  text: string;
  size: number;
  /** Radians about `at`, clockwise on screen. */
  angle: number;
  w: number;
  h: number;
}

export type Annotation = BoxRecord | LineRecord | FreehandRecord | AreaRecord | TextRecord;
