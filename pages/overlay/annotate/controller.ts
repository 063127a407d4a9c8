// The annotation controller of one capture: tool, styles, history, gesture, polyline and text editor.
import { containsInclusive, type Point, type Rect } from "../geometry";
import type { PointerHandler, PointerInput } from "../pointer_dispatch";
import type { EditState, Phase } from "../selection";
import { endGesture, moveGesture, polylineDraft, polylineRecord, startGesture, type Gesture, type GestureOptions, type GesturePoint } from "./gestures";
import { applyHistory, canRedo, canUndo, EMPTY_HISTORY, type History, type HistoryOp } from "./history";
import {
  colorString,
  customColorString,
  fillFor,
  INITIAL_CUSTOM,
  INITIAL_FILL,
  INITIAL_WIDTH_INDEX,
  strokeWidth,
  TEXT_LINE_HEIGHT,
  TEXT_SIZES,
  textSize,
  toggleFill,
  variantOf,
  widthStep,
  type Annotation,
  type CustomColor,
  type FillFlags,
  type Ink,
  type Style,
  type TextRecord,
  type Tool,
  type WidthIndex,
} from "./model";

/** Pointer input that also carries the Shift key, which constrains shapes and rotation. */
export interface AnnotationPointerInput extends PointerInput {
  shift?: boolean;
}

/** The region selection satisfies this with its live fields. */
export interface AnnotationRegion {
  readonly phase: Phase;
  readonly box: Rect | null;
}

export interface TextEditorAt {
  view: Point;
  image: Point;
}

/** Advance width of one line in the pages' sans-serif font at `size` pixels. */
export type MeasureLine = (line: string, size: number) => number;

export interface ControllerOptions {
  scale: number;
  region: AnnotationRegion;
  /** Receives the edit state whenever it differs from the last one reported. */
  onEditState?: (state: EditState) => void;
  /** Runs whenever a tool is chosen, so the annotation selection can be cleared. */
  onToolChosen?: () => void;
  measureLine?: MeasureLine;
}

/** Gap between the editor's line box top and the glyph tops, as a share of the font size. */
const TEXT_TOP_GAP = 0.125;

/** Without a measurer every character counts one font size wide. */
export function measureText(text: string, size: number, measureLine?: MeasureLine): { w: number; h: number } {
  const lines = text.split("\n");
  const widths = lines.map((line) => (measureLine ? measureLine(line, size) : size * [...line].length));
  return { w: Math.max(...widths), h: lines.length * size * TEXT_LINE_HEIGHT };
}

export class AnnotationController implements PointerHandler {
  private toolValue: Tool | null = null;
  private inkValue: Ink = "red";
  private customValue: CustomColor = INITIAL_CUSTOM;
  private widthIndexValue: WidthIndex = INITIAL_WIDTH_INDEX;
  private fillFlags: FillFlags = INITIAL_FILL;
  private history: History = EMPTY_HISTORY;
  private draftValue: Annotation | null = null;
  private gesture: Gesture | null = null;
  private polylinePoints: Point[] | null = null;
  private editor: TextEditorAt | null = null;
  private nextId = 1;
  private reported: EditState = { annotated: false, toolActive: false };
  readonly scale: number;
  private readonly region: AnnotationRegion;
  private readonly options: ControllerOptions;

  constructor(options: ControllerOptions) {
    this.scale = options.scale;
    this.region = options.region;
    this.options = options;
  }

  get tool(): Tool | null {
    return this.toolValue;
  }

  get ink(): Ink {
    return this.inkValue;
  }

  get custom(): CustomColor {
    return this.customValue;
  }

  get color(): string {
    return colorString(this.inkValue, this.customValue);
  }

  get customColor(): string {
    return customColorString(this.customValue);
  }

  get widthIndex(): WidthIndex {
    return this.widthIndexValue;
  }

  /** The font size of a new text in view pixels. */
  get textViewSize(): number {
    return TEXT_SIZES[this.widthIndexValue];
  }

  get fill(): boolean {
    return fillFor(this.toolValue, this.fillFlags);
  }

  get shapes(): readonly Annotation[] {
    return this.history.present;
  }

  get draft(): Annotation | null {
    return this.draftValue;
  }

  get text(): TextEditorAt | null {
    return this.editor;
  }

  get polyline(): boolean {
    return this.polylinePoints !== null;
  }

  get canUndo(): boolean {
    return canUndo(this.history);
  }

  get canRedo(): boolean {
    return canRedo(this.history);
  }

  get editState(): EditState {
    return { annotated: this.history.present.length > 0, toolActive: this.toolValue !== null };
  }

  setTool(tool: Tool | null): void {
    this.toolValue = tool;
    this.endInput();
    if (tool !== null) this.options.onToolChosen?.();
    this.report();
  }

  chooseTool(tool: Tool): void {
    this.setTool(tool === this.toolValue ? null : tool);
  }

  toggleVariant(): void {
    if (this.toolValue !== null) this.setTool(variantOf(this.toolValue));
  }

  setInk(ink: Ink): void {
    this.inkValue = ink;
  }

  setCustom(custom: CustomColor): void {
    this.customValue = { rgb: { ...custom.rgb }, alpha: custom.alpha };
  }

  setWidthIndex(index: WidthIndex): void {
    this.widthIndexValue = index;
  }

  widthStep(delta: number): void {
    this.widthIndexValue = widthStep(this.widthIndexValue, delta);
  }

  toggleFill(): void {
    this.fillFlags = toggleFill(this.toolValue, this.fillFlags);
  }

  commit(op: HistoryOp): void {
    this.history = applyHistory(this.history, op);
    this.report();
  }

  undo(): void {
    this.commit({ op: "undo" });
  }

  redo(): void {
    this.commit({ op: "redo" });
  }

  clearAll(): void {
    this.commit({ op: "clear" });
  }

  /** A new selection starts: drawings go, the chosen colour, width and fill stay. */
  reset(): void {
    this.toolValue = null;
    this.history = EMPTY_HISTORY;
    this.endInput();
    this.editor = null;
    this.report();
  }

  takePolyline(): Annotation | null {
    const points = this.polylinePoints;
    if (points === null || this.toolValue === null) return null;
    this.polylinePoints = null;
    this.draftValue = null;
    const record = polylineRecord(this.toolValue, points, this.scale, this.style(this.toolValue), this.nextId);
    this.record(record);
    return record;
  }

  finishPolyline(): void {
    this.takePolyline();
  }

  cancelPolyline(): void {
    this.polylinePoints = null;
    this.draftValue = null;
  }

  /** Blank text makes no record; the editor closes either way. */
  commitText(text: string): void {
    const editor = this.editor;
    if (editor === null) return;
    this.editor = null;
    if (text.trim() === "") return;
    const size = textSize(this.widthIndexValue, this.scale);
    const { w, h } = measureText(text, size, this.options.measureLine);
    const record: TextRecord = {
      kind: "text",
      id: this.nextId,
      // One view pixel for the editor's border, plus the gap above the glyphs, keeps the text where it was typed.
      at: { x: editor.image.x + this.scale, y: editor.image.y + this.scale + TEXT_TOP_GAP * size },
      text,
      size,
      angle: 0,
      w,
      h,
      style: this.style("text"),
    };
    this.record(record);
  }

  cancelText(): void {
    this.editor = null;
  }

  /** A negative delta is a turn upwards. */
  wheel(deltaY: number): boolean {
    if (!this.drawing() || deltaY === 0) return false;
    this.widthStep(deltaY < 0 ? 1 : -1);
    return true;
  }

  press(e: AnnotationPointerInput): boolean {
    const tool = this.toolValue;
    if (e.button !== 0 || tool === null || !this.drawing()) return false;
    if (this.polylinePoints !== null) {
      this.polylinePoints = [...this.polylinePoints, e.image];
      return true;
    }
    if (!containsInclusive(this.region.box!, e.image)) return false;
    if (tool === "text") {
      // With an editor open the press only takes its focus away, which commits it.
      if (this.editor === null) this.editor = { view: e.view, image: e.image };
      return true;
    }
    this.gesture = startGesture(tool, this.at(e));
    return true;
  }

  move(e: AnnotationPointerInput): boolean {
    if (this.polylinePoints !== null && this.toolValue !== null) {
      this.draftValue = polylineDraft(this.toolValue, this.polylinePoints, e.image, this.gestureOptions(this.toolValue));
      return true;
    }
    const gesture = this.gesture;
    if (gesture === null) return false;
    const step = moveGesture(gesture, this.at(e), this.gestureOptions(gesture.tool));
    this.gesture = step.gesture;
    this.draftValue = step.draft;
    return true;
  }

  release(e: AnnotationPointerInput): boolean {
    const gesture = this.gesture;
    if (gesture === null) return this.polylinePoints !== null;
    this.gesture = null;
    this.draftValue = null;
    const end = endGesture(gesture, this.at(e), this.gestureOptions(gesture.tool), this.nextId);
    if (end.polylineStart !== null) this.polylinePoints = [end.polylineStart];
    this.record(end.record);
    return true;
  }

  private drawing(): boolean {
    return this.region.phase === "editing" && this.region.box !== null && this.toolValue !== null;
  }

  private style(tool: Tool): Style {
    return { color: this.color, width: strokeWidth(tool, this.widthIndexValue, this.scale) };
  }

  private gestureOptions(tool: Tool): GestureOptions {
    return { scale: this.scale, style: this.style(tool), fill: fillFor(tool, this.fillFlags) };
  }

  private at(e: AnnotationPointerInput): GesturePoint {
    return { view: e.view, image: e.image, shift: e.shift ?? false };
  }

  /** The id advances only when a record is actually pushed. */
  private record(record: Annotation | null): void {
    if (record === null) return;
    this.nextId += 1;
    this.commit({ op: "push", record });
  }

  private endInput(): void {
    this.gesture = null;
    this.polylinePoints = null;
    this.draftValue = null;
  }

  private report(): void {
    const state = this.editState;
    if (state.annotated === this.reported.annotated && state.toolActive === this.reported.toolActive) return;
    this.reported = state;
    this.options.onEditState?.(state);
  }
}
