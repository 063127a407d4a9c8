// The overlay toolbar's items, tooltips and where its column sits next to the box.
import { clamp, toViewRect, type Point, type Rect, type Size } from "../geometry";
import type { Phase } from "../selection";
import type { Tool } from "../annotate/model";
import { recognize } from "../../shared/recognition";

export type ExportCommand = "copy_image" | "save_image" | "quick_save_image" | "pin_image";

export type ToolbarAction = "undo" | "redo" | "close" | "scrollCapture" | "recognizeText" | "scanQr" | ExportCommand;

export type ToolbarItem =
  | { kind: "tools"; tools: readonly Tool[]; tooltip: string }
  | { kind: "action"; action: ToolbarAction; tooltip: string }
  | { kind: "separator" };

export function shortcutLabel(letter: string): string {
  return `Ctrl+${letter.toUpperCase()}`;
}

export function tooltipText(name: string, shortcut?: string): string {
  return shortcut === undefined ? name : `${name} (${shortcutLabel(shortcut)})`;
}

const tools = (tooltip: string, ...members: Tool[]): ToolbarItem => ({ kind: "tools", tools: members, tooltip });
const action = (act: ToolbarAction, tooltip: string): ToolbarItem => ({ kind: "action", action: act, tooltip });
const SEPARATOR: ToolbarItem = { kind: "separator" };

/** Left to right. */
export function toolbarItems(recognition: boolean = recognize): ToolbarItem[] {
  return [
    tools("사각형·원", "rect", "ellipse"),
    tools("화살표·선 (클릭: 꺾은선)", "arrow", "line"),
    tools("펜", "pen"),
    tools("형광펜", "marker"),
    tools("모자이크·블러", "mosaic", "blur"),
    tools("텍스트", "text"),
    tools("지우개", "eraser"),
    SEPARATOR,
    action("undo", tooltipText("실행 취소", "z")),
    action("redo", tooltipText("다시 실행", "y")),
    SEPARATOR,
    action("close", "닫기 (Esc)"),
    action("scrollCapture", tooltipText("스크롤 캡처", "l")),
    ...(recognition
      ? [action("recognizeText", "글자 인식 (OCR, 클립보드로 복사)"), action("scanQr", "QR 코드 읽기 (클립보드로 복사)")]
      : []),
    action("pin_image", tooltipText("고정", "t")),
    action("save_image", tooltipText("저장", "s")),
    action("copy_image", tooltipText("복사", "c")),
  ];
}

export function groupActive(group: readonly Tool[], current: Tool | null): boolean {
  return current !== null && group.includes(current);
}

/** The tool a group button's click sets: none while the group is active, else its first member. */
export function groupClick(group: readonly Tool[], current: Tool | null): Tool | null {
  return groupActive(group, current) ? null : group[0];
}

export interface UndoState {
  canUndo: boolean;
  canRedo: boolean;
}

/** Undo and redo buttons are drawn at 40 % opacity and ignore clicks when there is nothing to do. */
export function actionEnabled(act: ToolbarAction, state: UndoState): boolean {
  if (act === "undo") return state.canUndo;
  if (act === "redo") return state.canRedo;
  return true;
}

/** Space between the box and the toolbar column, in view pixels. */
export const TOOLBAR_GAP = 6;
/** Space between the toolbar row, the tool options panel and the colour picker. */
export const COLUMN_SPACING = 4;

export function columnShown(phase: Phase, box: Rect | null, hidden: boolean): boolean {
  return phase === "editing" && box !== null && !hidden;
}

export interface PlacementInput {
  /** In image pixels. */
  box: Rect;
  scale: number;
  column: Size;
  client: Size;
}

/** Top-left of the column in view pixels: below the box, else above it, else inside along its bottom. */
export function columnPlacement({ box, scale, column, client }: PlacementInput): Point {
  const view = toViewRect(box, scale);
  const below = view.y + view.h + TOOLBAR_GAP;
  const above = view.y - TOOLBAR_GAP - column.h;
  let y: number;
  if (below + column.h <= client.h) y = below;
  else if (above >= 0) y = above;
  else y = view.y + view.h - TOOLBAR_GAP - column.h;
  const x = clamp(view.x + view.w - column.w, 0, Math.max(client.w - column.w, 0));
  return { x, y };
}
