// The OCR section's texts, from the OCR status (shown only with recognition on).
import type { OcrStatus } from "./settings_types";

export const INSTALL_HINT = "터미널에서 sudo apt install tesseract-ocr tesseract-ocr-kor 명령으로 설치하세요.";
export const LANG_HINT = "예: kor+eng (한국어와 영어). 툴바의 글자 인식 버튼으로 영역의 글자를 읽어 클립보드에 복사합니다.";

export function requestedLanguages(lang: string): string[] {
  return lang.split(/[+,\s]+/).filter((part) => part !== "");
}

export function statusLine(status: OcrStatus): string {
  if (!status.found) return `Tesseract가 필요합니다. ${INSTALL_HINT}`;
  const installed = status.installed.length === 0 ? "없음" : status.installed.join(", ");
  return `Tesseract 사용 가능 · 설치된 언어: ${installed}`;
}

/** Null unless the program is there and some requested language is not. */
export function missingLine(status: OcrStatus): string | null {
  if (!status.found) return null;
  const missing = requestedLanguages(status.lang).filter((code) => !status.installed.includes(code));
  if (missing.length === 0) return null;
  return `설치되지 않은 언어: ${missing.join(", ")} — 있는 언어로만 읽습니다. ${INSTALL_HINT}`;
}

export function langApplyEnabled(typed: string, lang: string): boolean {
  return typed.trim() !== lang;
}
