import { describe, expect, it } from "vitest";
import { INSTALL_HINT, langApplyEnabled, missingLine, requestedLanguages, statusLine } from "./ocr_section";

describe("OCR section", () => {
  it("splits the language set at +, commas and blanks", () => {
    expect(requestedLanguages(" kor+eng, jpn  chi_sim+")).toEqual(["kor", "eng", "jpn", "chi_sim"]);
    expect(requestedLanguages("")).toEqual([]);
  });

  it.each([
    [{ found: true, lang: "kor+eng", installed: ["eng", "kor"] }, "Tesseract 사용 가능 · 설치된 언어: eng, kor", null],
    [{ found: true, lang: "kor+eng", installed: [] }, "Tesseract 사용 가능 · 설치된 언어: 없음", `설치되지 않은 언어: kor, eng — 있는 언어로만 읽습니다. ${INSTALL_HINT}`],
    [{ found: true, lang: "kor, eng", installed: ["eng"] }, "Tesseract 사용 가능 · 설치된 언어: eng", `설치되지 않은 언어: kor — 있는 언어로만 읽습니다. ${INSTALL_HINT}`],
    [{ found: false, lang: "kor+eng", installed: [] }, `Tesseract가 필요합니다. ${INSTALL_HINT}`, null],
  ])("status %j", (status, line, missing) => {
    expect(statusLine(status)).toBe(line);
    expect(missingLine(status)).toBe(missing);
  });

  it("applies a language set only when it differs, blanks aside", () => {
    expect(langApplyEnabled(" kor+eng ", "kor+eng")).toBe(false);
    expect(langApplyEnabled("kor", "kor+eng")).toBe(true);
  });
});
