// The actions that end or use a capture, over injected command and picture ports.
import type { Rect } from "../geometry";
import type { Phase } from "../selection";
import type { Annotation } from "../annotate/model";
import type { ExportCommand } from "./toolbar_layout";
import type { PictureBody, PictureEncoding } from "../render/export_picture";

export type PictureCommand = ExportCommand | "ocr_image" | "scan_qr";

/** Recognition reads the capture itself, never what was drawn over it. */
export function recordsForExport(command: PictureCommand, records: readonly Annotation[]): readonly Annotation[] {
  return command === "ocr_image" || command === "scan_qr" ? [] : records;
}

export const FAILED_PREFIX = "실패했습니다: ";
export const READING_TEXT = "글자를 읽는 중입니다…";
export const NO_TEXT = "인식된 글자가 없습니다";
export const TEXT_COPIED = "글자 복사됨: ";
export const NO_QR = "QR 코드를 찾지 못했습니다";
export const QR_COPIED = "QR 복사됨: ";
export const SUMMARY_LIMIT = 40;

/** For a command the core's error string as received; for a thrown Error its "Error: …" form. */
export function failureMessage(err: unknown): string {
  return FAILED_PREFIX + String(err);
}

/** The box's top-left corner in image pixels, as the core parses it. */
export function regionHeader(box: Rect): string {
  return `${Math.round(box.x)},${Math.round(box.y)}`;
}

export function summary(text: string, limit: number = SUMMARY_LIMIT): string {
  const lines = text.split(/\r?\n|\r/).filter((line) => line.trim() !== "");
  const first = (lines[0] ?? "").trim();
  const head = first.length > limit ? `${first.slice(0, limit)}…` : first;
  return lines.length > 1 ? `${head} (${lines.length}줄)` : head;
}

export function missingSuffix(missing: readonly string[]): string {
  return missing.length === 0 ? "" : ` · 언어 데이터 없음: ${missing.join(", ")} (설정 창에서 확인)`;
}

export interface OcrResult {
  text: string;
  missing: string[];
}

export interface CommandPorts {
  invoke<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
  invokeBinary<T = unknown>(name: string, body: ArrayBuffer | Uint8Array, headers?: Record<string, string>): Promise<T>;
}

export interface ActionContext {
  phase(): Phase;
  /** In image pixels. */
  box(): Rect | null;
  /** The capture's image and filter sources have loaded. */
  sourcesReady(): boolean;
  /** Commits an open polyline into the annotation list; nothing when none is open. */
  finishPolyline(): void;
  /** Everything drawn, in painting order. */
  records(): readonly Annotation[];
  showMessage(text: string): void;
}

export interface PictureComposer {
  /** The box of the frozen image with these records painted over it, in the encoding asked for. */
  compose(box: Rect, records: readonly Annotation[], encoding: PictureEncoding): Promise<PictureBody>;
}

/** A copy goes out as raw pixels, which the core encodes far quicker than the canvas; files and pins as PNG. */
export function encodingFor(command: PictureCommand): PictureEncoding {
  return command === "copy_image" ? "rgba" : "png";
}

export class OverlayActions {
  private busy = false;

  constructor(
    private readonly ctx: ActionContext,
    private readonly ports: CommandPorts,
    private readonly pictures: PictureComposer,
  ) {}

  /** True while an export waits for its command; further exports are dropped, not queued. */
  get exporting(): boolean {
    return this.busy;
  }

  async exportImage(command: ExportCommand): Promise<void> {
    const box = this.ctx.box();
    if (this.busy || this.ctx.phase() !== "editing" || box === null || !this.ctx.sourcesReady()) return;
    this.busy = true;
    try {
      this.ctx.finishPolyline();
      const picture = await this.picture(box, command);
      await this.ports.invokeBinary(command, picture.bytes, { ...picture.headers, "x-region": regionHeader(box) });
    } catch (err) {
      this.ctx.showMessage(failureMessage(err));
    } finally {
      this.busy = false;
    }
  }

  async scrollCapture(): Promise<void> {
    const box = this.editingBox();
    if (box === null) return;
    await this.report(() => this.ports.invoke("start_scroll_capture", { x: box.x, y: box.y, w: box.w, h: box.h }));
  }

  async close(): Promise<void> {
    await this.report(() => this.ports.invoke("cancel_capture"));
  }

  async recognizeText(): Promise<void> {
    const box = this.editingBox();
    if (box === null) return;
    this.ctx.showMessage(READING_TEXT);
    await this.report(async () => {
      const { bytes } = await this.picture(box, "ocr_image");
      const { text, missing } = await this.ports.invokeBinary<OcrResult>("ocr_image", bytes);
      const suffix = missingSuffix(missing ?? []);
      if (text === "") {
        this.ctx.showMessage(NO_TEXT + suffix);
        return;
      }
      await this.ports.invoke("copy_text", { text });
      this.ctx.showMessage(TEXT_COPIED + summary(text) + suffix);
    });
  }

  async scanQr(): Promise<void> {
    const box = this.editingBox();
    if (box === null) return;
    await this.report(async () => {
      const { bytes } = await this.picture(box, "scan_qr");
      const texts = await this.ports.invokeBinary<string[]>("scan_qr", bytes);
      if (texts.length === 0) {
        this.ctx.showMessage(NO_QR);
        return;
      }
      const joined = texts.join("\n");
      await this.ports.invoke("copy_text", { text: joined });
      const count = texts.length > 1 ? ` (QR ${texts.length}개)` : "";
      this.ctx.showMessage(QR_COPIED + summary(joined) + count);
    });
  }

  private picture(box: Rect, command: PictureCommand): Promise<PictureBody> {
    return this.pictures.compose(box, recordsForExport(command, this.ctx.records()), encodingFor(command));
  }

  private editingBox(): Rect | null {
    return this.ctx.phase() === "editing" ? this.ctx.box() : null;
  }

  private async report(run: () => Promise<unknown>): Promise<void> {
    try {
      await run();
    } catch (err) {
      this.ctx.showMessage(failureMessage(err));
    }
  }
}
