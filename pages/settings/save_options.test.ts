import { describe, expect, it } from "vitest";
import { qualityNumber, SaveOptionsEditor, saveOptionsArgs } from "./save_options";

const stored = { image_format: "png" as const, jpg_quality: 90, file_name_pattern: "veltrox_%Y%m%d_%H%M%S" };

function editor(): SaveOptionsEditor {
  const e = new SaveOptionsEditor();
  e.sync(stored);
  return e;
}

describe("save options", () => {
  it.each<[string, Partial<SaveOptionsEditor["edits"]>, boolean]>([
    ["nothing edited", {}, false],
    ["format changed", { format: "jpg" }, true],
    ["quality changed", { quality: "80" }, true],
    ["quality typed differently, same number", { quality: "090" }, false],
    ["quality emptied", { quality: "" }, true],
    ["pattern changed", { pattern: "shot_%H%M" }, true],
    ["pattern gained blanks", { pattern: ` ${stored.file_name_pattern}` }, true],
  ])("apply is enabled when %s: %s", (_, edit, enabled) => {
    const e = editor();
    Object.assign(e.edits, edit);
    expect(e.applyEnabled()).toBe(enabled);
  });

  it("sends the quality as a number, an empty or unreadable field as 0, with either format", () => {
    expect(saveOptionsArgs({ format: "png", quality: "75", pattern: "p" })).toEqual({ format: "png", quality: 75, pattern: "p" });
    expect([qualityNumber(""), qualityNumber("  "), qualityNumber("abc"), qualityNumber("0"), qualityNumber("300")]).toEqual([0, 0, 0, 0, 300]);
  });

  it("keeps the quality edit while PNG hides the field", () => {
    const e = editor();
    e.edits.format = "jpg";
    e.edits.quality = "55";
    expect(e.qualityShown()).toBe(true);
    e.edits.format = "png";
    expect(e.qualityShown()).toBe(false);
    expect(saveOptionsArgs(e.edits).quality).toBe(55);
  });

  it("drops unapplied edits only when the stored values change", () => {
    const e = editor();
    e.edits.pattern = "typing";
    e.sync({ ...stored });
    expect(e.edits.pattern).toBe("typing");
    e.sync({ ...stored, jpg_quality: 70 });
    expect(e.edits).toEqual({ format: "png", quality: "70", pattern: stored.file_name_pattern });
    expect(e.applyEnabled()).toBe(false);
  });
});
