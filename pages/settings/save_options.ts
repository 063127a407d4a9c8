// The save-options block: edited copies of the stored format, quality and pattern.
import type { ImageFormat, SettingsView } from "./settings_types";

export interface SaveEdits {
  format: ImageFormat;
  /** As typed. */
  quality: string;
  pattern: string;
}

type Stored = Pick<SettingsView, "image_format" | "jpg_quality" | "file_name_pattern">;

export const FORMATS: readonly { value: ImageFormat; label: string }[] = [
  { value: "png", label: "PNG" },
  { value: "jpg", label: "JPG" },
];

/** An empty or unreadable field reads as 0, which the core refuses in its own words. */
export function qualityNumber(text: string): number {
  const value = Number(text.trim());
  return text.trim() === "" || Number.isNaN(value) ? 0 : value;
}

export function saveOptionsArgs(edits: SaveEdits): { format: ImageFormat; quality: number; pattern: string } {
  return { format: edits.format, quality: qualityNumber(edits.quality), pattern: edits.pattern };
}

export class SaveOptionsEditor {
  edits: SaveEdits = { format: "png", quality: "", pattern: "" };
  private stored: Stored | null = null;

  /** Starts afresh, dropping unapplied edits, whenever the stored values change. */
  sync(view: Stored): void {
    const s = this.stored;
    if (s && s.image_format === view.image_format && s.jpg_quality === view.jpg_quality && s.file_name_pattern === view.file_name_pattern) {
      return;
    }
    this.stored = { image_format: view.image_format, jpg_quality: view.jpg_quality, file_name_pattern: view.file_name_pattern };
    this.edits = { format: view.image_format, quality: String(view.jpg_quality), pattern: view.file_name_pattern };
  }

  applyEnabled(): boolean {
    const s = this.stored;
    if (!s) return false;
    const e = this.edits;
    return e.format !== s.image_format || qualityNumber(e.quality) !== s.jpg_quality || e.pattern !== s.file_name_pattern;
  }

  qualityShown(): boolean {
    return this.edits.format === "jpg";
  }
}
