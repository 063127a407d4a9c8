// Everything the overlay edits for one loaded capture; a new load gets a new one.
import type { CaptureRecord } from "./capture_loader";
import { colourText, otherMode, type ReadoutMode, type Rgb } from "./colour_text";
import { CursorEcho } from "./cursor_echo";
import { clamp, type Point } from "./geometry";
import { magnifierVisible, pixelAt, showsAutomatically } from "./magnifier";
import type { Arrow, NudgeKind } from "./nudge";
import type { PixelKeyContext, ShortcutContext } from "./overlay_keys";
import type { PointerHandler } from "./pointer_dispatch";
import { RegionSelection, type Phase } from "./selection";

export const COPIED_PREFIX = "복사됨: ";

export interface EditingPorts {
  /** Tells the other overlays that a selection started here. */
  announceActive(): void;
  /** Discards annotations, history, tool and annotation selection. */
  discardAnnotations(): void;
  copyText(text: string): Promise<unknown>;
  moveCursor(x: number, y: number): Promise<unknown>;
  close(): void;
  /** Something shown changed outside an input event. */
  changed(): void;
}

export class EditingState implements PixelKeyContext, ShortcutContext {
  readonly selection: RegionSelection;
  /** Later annotation handlers go in front of the region selection. */
  readonly pointerHandlers: PointerHandler[];
  message = "";
  mode: ReadoutMode = "hex";
  private alt = false;
  private readonly echo = new CursorEcho();

  constructor(
    readonly record: CaptureRecord,
    scale: number,
    private readonly ports: EditingPorts,
  ) {
    this.selection = new RegionSelection({
      bounds: { w: record.image.width, h: record.image.height },
      windows: record.windows,
      scale,
      onSelectionStart: () => {
        ports.discardAnnotations();
        ports.announceActive();
      },
    });
    this.pointerHandlers = [this.selection];
    if (record.preselect) this.selection.preselect(record.preselect);
  }

  setMessage(text: string): void {
    this.message = text;
    this.ports.changed();
  }

  /** Another overlay started a selection: only one window keeps one. */
  resetAll(): void {
    this.ports.discardAnnotations();
    this.selection.reset();
  }

  magnifierShown(): boolean {
    const s = this.selection;
    return magnifierVisible({
      pointerKnown: s.pointer !== null,
      toolActive: s.editState.toolActive,
      phase: s.phase,
      dragging: s.dragging,
      altHeld: this.alt,
    });
  }

  pixel(): Rgb | null {
    const pointer = this.selection.pointer;
    return pointer ? pixelAt(this.record.image, pointer.image) : null;
  }

  phase(): Phase {
    return this.selection.phase;
  }

  close(): void {
    this.ports.close();
  }

  selectAll(): void {
    this.selection.selectAll();
  }

  nudge(kind: NudgeKind, arrow: Arrow): void {
    this.selection.nudge(kind, arrow);
  }

  altHeld(): boolean {
    return this.alt;
  }

  setAltHeld(held: boolean): void {
    this.alt = held;
  }

  setSpaceHeld(held: boolean): void {
    this.selection.setSpaceHeld(held);
  }

  magnifierAuto(): boolean {
    const s = this.selection;
    return showsAutomatically({ toolActive: s.editState.toolActive, phase: s.phase, dragging: s.dragging });
  }

  colourKnown(): boolean {
    return this.pixel() !== null;
  }

  pointerKnown(): boolean {
    return this.selection.pointer !== null;
  }

  toggleMode(): void {
    this.mode = otherMode(this.mode);
  }

  copyColour(): void {
    const colour = this.pixel();
    if (!colour) return;
    const text = colourText(colour, this.mode);
    // A failed copy shows nothing.
    this.ports.copyText(text).then(() => this.setMessage(COPIED_PREFIX + text), () => {});
  }

  moveCursor(dx: number, dy: number): void {
    const pointer = this.selection.pointer;
    if (!pointer) return;
    const { w, h } = this.selection.bounds;
    // The core keeps the cursor on the image the same way.
    const target = { x: clamp(pointer.image.x + dx, 0, w - 1), y: clamp(pointer.image.y + dy, 0, h - 1) };
    this.echo.sent(target);
    this.ports.moveCursor(target.x, target.y).catch(() => {});
  }

  /** The image point of a pointer event at this view point. */
  imagePoint(view: Point): Point {
    return this.echo.imagePoint(view, this.selection.scale);
  }

  /** Focus left the window: no key can be held any more. */
  releaseKeys(): void {
    this.alt = false;
    this.selection.setSpaceHeld(false);
  }
}
