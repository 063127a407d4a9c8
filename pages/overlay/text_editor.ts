// The box a text annotation is typed into; it keeps its keys and hands over the text once.
import { font } from "../shared/look";
import type { Point } from "./geometry";
import type { AnnotationController } from "./annotate/controller";
import { TEXT_LINE_HEIGHT } from "./annotate/model";

export const TEXT_PLACEHOLDER = "텍스트 입력 · Ctrl+Enter 완료 · Esc 취소";
const MIN_WIDTH = 160;

export interface TextEditorOptions {
  /** Top-left corner in view pixels. */
  at: Point;
  color: string;
  /** View pixels. */
  size: number;
  commit(text: string): void;
  cancel(): void;
}

export class TextEditor {
  readonly element: HTMLTextAreaElement;
  private done = false;

  constructor(parent: HTMLElement, private readonly options: TextEditorOptions) {
    const area = document.createElement("textarea");
    area.className = "overlay-text-editor";
    area.placeholder = TEXT_PLACEHOLDER;
    area.spellcheck = false;
    area.wrap = "off";
    area.rows = 1;
    area.setAttribute("aria-label", "텍스트");
    Object.assign(area.style, {
      left: `${options.at.x}px`,
      top: `${options.at.y}px`,
      color: options.color,
      font: font(options.size),
      lineHeight: String(TEXT_LINE_HEIGHT),
    });
    area.addEventListener("keydown", this.onKey);
    area.addEventListener("keyup", stop);
    area.addEventListener("input", () => this.fit());
    area.addEventListener("blur", () => this.finish(false));
    // Presses inside belong to the text, not to the drawing surface below.
    area.addEventListener("pointerdown", stop);
    this.element = area;
    parent.append(area);
    this.fit();
  }

  focus(): void {
    this.element.focus({ preventScroll: true });
  }

  remove(): void {
    this.done = true;
    this.element.remove();
  }

  private readonly onKey = (e: KeyboardEvent): void => {
    e.stopPropagation();
    // Keys belong to the input method while it composes.
    if (e.isComposing || e.keyCode === 229) return;
    if (e.key === "Escape") {
      e.preventDefault();
      this.finish(true);
    } else if (e.key === "Enter" && e.ctrlKey) {
      e.preventDefault();
      this.finish(false);
    }
  };

  private finish(cancelled: boolean): void {
    if (this.done) return;
    this.done = true;
    if (cancelled) this.options.cancel();
    else this.options.commit(this.element.value);
  }

  /** Grows with the text; never narrower than the placeholder needs. */
  private fit(): void {
    const area = this.element;
    area.style.width = `${MIN_WIDTH}px`;
    area.style.height = "auto";
    area.style.width = `${Math.max(MIN_WIDTH, area.scrollWidth + 2)}px`;
    area.style.height = `${area.scrollHeight + 2}px`;
  }
}

function stop(e: Event): void {
  e.stopPropagation();
}

/** Where the open editor is kept, if any. */
export interface EditorSlot {
  editor: TextEditor | null;
}

/** The controller decides whether a text is being typed; the page only keeps the box in step. */
export function syncTextEditor(parent: HTMLElement, slot: EditorSlot, notes: AnnotationController, changed: () => void): void {
  const open = notes.text;
  if (open === null) {
    slot.editor?.remove();
    slot.editor = null;
    return;
  }
  if (slot.editor) return;
  slot.editor = new TextEditor(parent, {
    at: open.view,
    color: notes.color,
    size: notes.textViewSize,
    commit: (text) => {
      notes.commitText(text);
      changed();
    },
    cancel: () => {
      notes.cancelText();
      changed();
    },
  });
  slot.editor.focus();
}

let measurer: CanvasRenderingContext2D | null = null;

/** Advance width in the pages' font, for the size of a committed text. */
export function measureLine(line: string, size: number): number {
  measurer ??= document.createElement("canvas").getContext("2d");
  if (!measurer) return size * [...line].length;
  measurer.font = font(size);
  return measurer.measureText(line).width;
}
