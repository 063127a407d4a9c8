// The annotation selector: picks an annotation under the pointer and moves, scales or rotates a text.
import type { Point } from "../geometry";
import type { PointerHandler } from "../pointer_dispatch";
import type { AnnotationPointerInput } from "./controller";
import type { HistoryOp } from "./history";
import { cornerAt, hitTolerance, textHandleAt, topmostHit, type TextHandle } from "./hit_testing";
import type { Annotation, TextRecord } from "./model";
import { moveText, rotateText, scaleText } from "./transforms";

/** The controller satisfies this. */
export interface SelectorHistory {
  readonly shapes: readonly Annotation[];
  commit(op: HistoryOp): void;
}

export interface SelectorOptions {
  scale: number;
  history: SelectorHistory;
  /** In editing with no tool chosen. */
  active: () => boolean;
}

export interface TextTransform {
  handle: TextHandle;
  press: Point;
  record: TextRecord;
  corner: number;
}

/** Grabbing the inside of a text drags by its bottom-right corner. */
const DEFAULT_CORNER = 2;

export class AnnotationSelector implements PointerHandler {
  private selectedId: number | null = null;
  private preview: TextRecord | null = null;
  private hover: TextHandle | null = null;
  private transform: TextTransform | null = null;
  private readonly scale: number;
  private readonly history: SelectorHistory;
  private readonly active: () => boolean;

  constructor(options: SelectorOptions) {
    this.scale = options.scale;
    this.history = options.history;
    this.active = options.active;
  }

  get selected(): Annotation | null {
    if (this.preview) return this.preview;
    return this.history.shapes.find((r) => r.id === this.selectedId) ?? null;
  }

  /** The drawing list with a running transform shown live. */
  get shapes(): readonly Annotation[] {
    const preview = this.preview;
    if (!preview) return this.history.shapes;
    return this.history.shapes.map((r) => (r.id === preview.id ? preview : r));
  }

  get cursor(): TextHandle | null {
    return this.transform?.handle ?? this.hover;
  }

  deleteSelected(): void {
    const selected = this.selected;
    if (!selected) return;
    this.history.commit({ op: "delete", id: selected.id });
    this.clear();
  }

  clear(): void {
    this.selectedId = null;
    this.preview = null;
    this.hover = null;
    this.transform = null;
  }

  press(e: AnnotationPointerInput): boolean {
    if (e.button !== 0 || !this.active()) return false;
    const t = hitTolerance(this.scale);
    const selected = this.selected;
    if (selected?.kind === "text") {
      const handle = textHandleAt(selected, e.image, t, this.scale);
      if (handle) {
        this.transform = { handle, press: e.image, record: selected, corner: cornerAt(selected, e.image, t) ?? DEFAULT_CORNER };
        return true;
      }
    }
    const hit = topmostHit(this.history.shapes, e.image, t);
    this.selectedId = hit?.id ?? null;
    if (!hit) return false;
    if (hit.kind === "text") this.transform = { handle: "move", press: e.image, record: hit, corner: DEFAULT_CORNER };
    return true;
  }

  move(e: AnnotationPointerInput): boolean {
    const transform = this.transform;
    if (!transform) {
      const selected = this.selected;
      this.hover = this.active() && selected?.kind === "text" ? textHandleAt(selected, e.image, hitTolerance(this.scale), this.scale) : null;
      return false;
    }
    const { record, press } = transform;
    switch (transform.handle) {
      case "move":
        this.preview = moveText(record, press, e.image);
        break;
      case "scale":
        this.preview = scaleText(record, transform.corner, e.image);
        break;
      case "rotate":
        this.preview = rotateText(record, e.image, e.shift ?? false);
        break;
    }
    return true;
  }

  /** A transform without any movement leaves no undo step. */
  release(_e: AnnotationPointerInput): boolean {
    if (!this.transform) return false;
    this.transform = null;
    const preview = this.preview;
    this.preview = null;
    if (preview) this.history.commit({ op: "replace", record: preview });
    return true;
  }
}
