// What the overlay's base layer shows, in view pixels, decided without a canvas.
import { toViewRect, type Point, type Rect, type Size } from "./geometry";
import { handlePoints } from "./handles";
import type { RegionSelection } from "./selection";

export const DETECT_HINT = "클릭: 창 선택 · 드래그: 영역 선택 · Esc 취소";
export const PILL_HEIGHT = 24;
export const PILL_PADDING = 8;
export const LABEL_GAP = 4;
/** The message pill's top sits this far above the bottom of the client area. */
export const MESSAGE_RISE = 80;
export const HANDLE_SIZE = 6;

export interface BaseScene {
  view: Size;
  ratio: number;
  dark: boolean;
  /** The box, else the hover rectangle, in view pixels; a hover outline is drawn thicker. */
  selected: { rect: Rect; line: 1 | 2 } | null;
  handles: Point[];
  sizeLabel: { text: string; left: number; top: number } | null;
  message: string;
}

export function sizeLabelText(box: Rect): string {
  return `${box.w} × ${box.h} px`;
}

/** Above the rectangle when the pill fits there, else just inside its top. */
export function sizeLabelTop(s: Rect): number {
  const above = s.y - PILL_HEIGHT - LABEL_GAP;
  return above >= 0 ? above : s.y + LABEL_GAP;
}

export function messagePillTop(view: Size): number {
  return view.h - MESSAGE_RISE;
}

/** The scrim as four bands around s, or the whole area without s. */
export function dimBands(s: Rect | null, view: Size): Rect[] {
  if (!s) return [{ x: 0, y: 0, w: view.w, h: view.h }];
  const bottom = s.y + s.h;
  const right = s.x + s.w;
  return [
    { x: 0, y: 0, w: view.w, h: s.y },
    { x: 0, y: bottom, w: view.w, h: view.h - bottom },
    { x: 0, y: s.y, w: s.x, h: s.h },
    { x: right, y: s.y, w: view.w - right, h: s.h },
  ].filter((r) => r.w > 0 && r.h > 0);
}

export function baseScene(
  sel: Pick<RegionSelection, "box" | "hover" | "phase" | "scale" | "anchors" | "editState">,
  message: string,
  view: Size,
  ratio: number,
  dark: boolean,
): BaseScene {
  const shown = sel.box ?? sel.hover;
  const rect = shown ? toViewRect(shown, sel.scale) : null;
  const box = sel.box;
  const withHandles = box !== null && rect !== null && sel.anchors && !sel.editState.toolActive;
  return {
    view,
    ratio,
    dark,
    selected: rect ? { rect, line: box ? 1 : 2 } : null,
    handles: withHandles ? handlePoints(rect).map(([, p]) => p) : [],
    sizeLabel: box && rect ? { text: sizeLabelText(box), left: rect.x, top: sizeLabelTop(rect) } : null,
    message: message || (sel.phase === "detect" ? DETECT_HINT : ""),
  };
}
