// The region selection state machine: detect, selecting, editing.
import {
  containsHalfOpen,
  containsInclusive,
  fullRect,
  samePlace,
  sameRect,
  spanRect,
  type Point,
  type Rect,
  type Size,
} from "./geometry";
import { dragBox, hasAnchors, hitHandle, type HandleName } from "./handles";
import { NUDGES, type Arrow, type NudgeKind } from "./nudge";
import type { PointerHandler, PointerInput } from "./pointer_dispatch";

export type Phase = "detect" | "selecting" | "editing";

export interface PointerPosition {
  view: Point;
  image: Point;
}

export interface EditState {
  annotated: boolean;
  toolActive: boolean;
}

export type DragRecord =
  | { kind: "handle"; handle: HandleName; box: Rect; pressImage: Point; pressView: Point }
  | { kind: "select"; pressImage: Point; pressView: Point; fromEditing: boolean; started: boolean; last: Point };

/** A drag must end at least this many image pixels wide and high to become a selection. */
export const MIN_DRAG_BOX = 3;

export interface SelectionOptions {
  bounds: Size;
  windows: readonly Rect[];
  scale: number;
  /** Runs before every new selection: discard annotations, then tell the other overlays. */
  onSelectionStart: () => void;
}

export class RegionSelection implements PointerHandler {
  phase: Phase = "detect";
  box: Rect | null = null;
  hover: Rect | null = null;
  pointer: PointerPosition | null = null;
  cursor: HandleName | null = null;
  fallback = false;
  spaceHeld = false;
  editState: EditState = { annotated: false, toolActive: false };
  drag: DragRecord | null = null;
  scale: number;
  readonly bounds: Size;
  private readonly windows: readonly Rect[];
  private readonly onSelectionStart: () => void;

  constructor(options: SelectionOptions) {
    this.bounds = { w: options.bounds.w, h: options.bounds.h };
    this.windows = options.windows;
    this.scale = options.scale;
    this.onSelectionStart = options.onSelectionStart;
  }

  get dragging(): "handle" | "select" | null {
    return this.drag?.kind ?? null;
  }

  get anchors(): boolean {
    return hasAnchors(this.box, this.scale);
  }

  windowAt(p: Point): Rect {
    return this.windows.find((w) => containsHalfOpen(w, p)) ?? fullRect(this.bounds);
  }

  reset(): void {
    this.drag = null;
    this.box = null;
    this.hover = null;
    this.pointer = null;
    this.fallback = false;
    this.cursor = null;
    this.phase = "detect";
  }

  setBox(box: Rect): void {
    this.box = { ...box };
  }

  selectAll(): void {
    this.onSelectionStart();
    this.choose(fullRect(this.bounds), false);
  }

  preselect(box: Rect): void {
    this.onSelectionStart();
    this.choose(box, false);
  }

  setEditState(state: EditState): void {
    this.editState = { ...state };
  }

  setSpaceHeld(held: boolean): void {
    this.spaceHeld = held;
  }

  detectAt(p: Point): void {
    this.onSelectionStart();
    const found = this.windowAt(p);
    this.choose(found, sameRect(found, fullRect(this.bounds)));
  }

  /** Re-detection would throw away drawings, and a click inside a chosen window or drag means nothing. */
  redetectAllowed(p: Point): boolean {
    if (this.editState.annotated || this.editState.toolActive) return false;
    if (this.box && containsInclusive(this.box, p)) return this.fallback;
    return true;
  }

  hitTest(p: Point): HandleName | null {
    if (this.phase !== "editing" || !this.box) return null;
    return hitHandle(this.box, p, this.scale);
  }

  nudge(kind: NudgeKind, arrow: Arrow): void {
    if (this.phase !== "editing" || !this.box) return;
    this.setBox(NUDGES[kind](this.box, arrow, this.bounds));
  }

  press(e: PointerInput): boolean {
    if (e.button !== 0) return false;
    this.pointer = { view: e.view, image: e.image };
    const handle = this.hitTest(e.image);
    if (handle && this.box) {
      this.drag = { kind: "handle", handle, box: { ...this.box }, pressImage: e.image, pressView: e.view };
    } else {
      this.drag = {
        kind: "select",
        pressImage: e.image,
        pressView: e.view,
        fromEditing: this.phase === "editing",
        started: false,
        last: e.image,
      };
    }
    return true;
  }

  move(e: PointerInput): boolean {
    this.pointer = { view: e.view, image: e.image };
    const drag = this.drag;
    if (!drag) {
      if (this.phase === "detect") this.hover = this.windowAt(e.image);
      this.cursor = this.hitTest(e.image);
      return true;
    }
    if (drag.kind === "handle") {
      const dx = e.image.x - drag.pressImage.x;
      const dy = e.image.y - drag.pressImage.y;
      this.box = dragBox(drag.handle, drag.box, dx, dy, this.bounds);
      return true;
    }
    if (!drag.started) {
      if (samePlace(drag.pressView, e.view)) return true;
      drag.started = true;
      this.onSelectionStart();
    }
    if (this.spaceHeld) {
      drag.pressImage = {
        x: drag.pressImage.x + e.image.x - drag.last.x,
        y: drag.pressImage.y + e.image.y - drag.last.y,
      };
    }
    drag.last = e.image;
    this.phase = "selecting";
    this.hover = null;
    this.box = spanRect(drag.pressImage, e.image, this.bounds);
    return true;
  }

  release(e: PointerInput): boolean {
    const drag = this.drag;
    if (e.button !== 0 || !drag) return false;
    this.drag = null;
    this.pointer = { view: e.view, image: e.image };
    this.finishDrag(drag, e);
    // The pointer shape follows the new box without waiting for the next move.
    if (this.pointer) this.cursor = this.hitTest(e.image);
    return true;
  }

  private finishDrag(drag: DragRecord, e: PointerInput): void {
    if (drag.kind === "handle") {
      const click = drag.handle === "move" && samePlace(drag.pressView, e.view);
      if (click && this.redetectAllowed(drag.pressImage)) this.detectAt(drag.pressImage);
      return;
    }
    if (!drag.started) {
      if (drag.fromEditing && !this.redetectAllowed(drag.pressImage)) return;
      this.detectAt(drag.pressImage);
      return;
    }
    const final = spanRect(drag.pressImage, e.image, this.bounds);
    if (final.w >= MIN_DRAG_BOX && final.h >= MIN_DRAG_BOX) this.choose(final, false);
    else this.reset();
  }

  /** The pointer left the surface; a captured drag keeps its pointer. */
  leave(): void {
    if (this.drag) return;
    this.pointer = null;
    this.hover = null;
  }

  private choose(box: Rect, fallback: boolean): void {
    this.box = { ...box };
    this.hover = null;
    this.phase = "editing";
    this.fallback = fallback;
  }
}
