// Everything the overlay edits for one loaded capture; a new load gets a new one.
import { OverlayActions, type CommandPorts, type PictureComposer } from "./actions/export_actions";
import type { OverlayInputContext } from "./actions/command_bindings";
import { groupClick, type ToolbarAction } from "./actions/toolbar_layout";
import { AnnotationController, type MeasureLine } from "./annotate/controller";
import type { Annotation, Tool } from "./annotate/model";
import { customSwatchClick } from "./annotate/options_panel";
import { AnnotationSelector } from "./annotate/selector";
import type { CaptureRecord } from "./capture_loader";
import { colorText, otherMode, type ReadoutMode, type Rgb } from "./color_text";
import { CursorEcho } from "./cursor_echo";
import { clamp, type Point } from "./geometry";
import { magnifierVisible, pixelAt, showsAutomatically } from "./magnifier";
import type { PixelKeyContext } from "./pixel_keys";
import type { PointerHandler } from "./pointer_dispatch";
import { RegionSelection } from "./selection";

export const COPIED_PREFIX = "복사됨: ";

export interface EditingPorts {
  /** Tells the other overlays that a selection started here. */
  announceActive(): void;
  copyText(text: string): Promise<unknown>;
  moveCursor(x: number, y: number): Promise<unknown>;
  /** Something shown changed outside an input event. */
  changed(): void;
  commands: CommandPorts;
  pictures: PictureComposer;
  measureLine?: MeasureLine;
}

export class EditingState implements PixelKeyContext, OverlayInputContext {
  readonly selection: RegionSelection;
  readonly annotations: AnnotationController;
  readonly selector: AnnotationSelector;
  readonly actions: OverlayActions;
  /** Drawing tools first, then annotation picking, then the region. */
  readonly pointerHandlers: PointerHandler[];
  message = "";
  mode: ReadoutMode = "hex";
  toolbarHidden = false;
  pickerOpen = false;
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
        this.discardAnnotations();
        ports.announceActive();
      },
    });
    const selection = this.selection;
    this.annotations = new AnnotationController({
      scale,
      region: selection,
      onEditState: (edit) => selection.setEditState(edit),
      onToolChosen: () => this.selector.clear(),
      measureLine: ports.measureLine,
    });
    this.selector = new AnnotationSelector({
      scale,
      history: this.annotations,
      active: () => selection.phase === "editing" && this.annotations.tool === null,
    });
    this.actions = new OverlayActions(
      {
        phase: () => selection.phase,
        box: () => selection.box,
        // The frozen image is decoded before this state exists; mosaic and blur copies are made on demand.
        sourcesReady: () => true,
        finishPolyline: () => this.annotations.finishPolyline(),
        records: () => this.annotations.shapes,
        showMessage: (text) => this.setMessage(text),
      },
      ports.commands,
      ports.pictures,
    );
    this.pointerHandlers = [this.annotations, this.selector, selection];
    if (record.preselect) selection.preselect(record.preselect);
  }

  setMessage(text: string): void {
    this.message = text;
    this.ports.changed();
  }

  /** Selection, drawings, history and annotation selection all go; also when another overlay starts a selection. */
  resetToDetect(): void {
    this.discardAnnotations();
    this.selection.reset();
  }

  /** The annotation to mark, only while no tool is chosen. */
  indicated(): Annotation | null {
    return this.annotations.tool === null && this.selection.box !== null ? this.selector.selected : null;
  }

  /** A toolbar group: off while one of its tools is chosen, else its first tool. */
  chooseGroup(tools: readonly Tool[]): void {
    this.annotations.setTool(groupClick(tools, this.annotations.tool));
  }

  clearAll(): void {
    this.selector.clear();
    this.annotations.clearAll();
  }

  toggleToolbar(): void {
    this.toolbarHidden = !this.toolbarHidden;
  }

  customSwatch(): void {
    const next = customSwatchClick(this.annotations.ink, this.pickerOpen);
    this.annotations.setInk(next.ink);
    this.pickerOpen = next.pickerOpen;
  }

  toolbarAction(action: ToolbarAction): void {
    switch (action) {
      case "undo":
        return this.annotations.undo();
      case "redo":
        return this.annotations.redo();
      case "close":
        return void this.actions.close();
      case "scrollCapture":
        return void this.actions.scrollCapture();
      case "recognizeText":
        return void this.actions.recognizeText();
      case "scanQr":
        return void this.actions.scanQr();
      default:
        return void this.actions.exportImage(action);
    }
  }

  private discardAnnotations(): void {
    this.annotations.reset();
    this.selector.clear();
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

  altHeld(): boolean {
    return this.alt;
  }

  setAltHeld(held: boolean): void {
    this.alt = held;
  }

  magnifierAuto(): boolean {
    const s = this.selection;
    return showsAutomatically({ toolActive: s.editState.toolActive, phase: s.phase, dragging: s.dragging });
  }

  colorKnown(): boolean {
    return this.pixel() !== null;
  }

  toggleMode(): void {
    this.mode = otherMode(this.mode);
  }

  copyColor(): void {
    const color = this.pixel();
    if (!color) return;
    const text = colorText(color, this.mode);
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
