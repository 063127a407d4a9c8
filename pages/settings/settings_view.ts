// The settings window: draws the controller's state and routes the controls to its commands.
import { element } from "../shared/dom_element";
import { invoke } from "../shared/ipc";
import { keyInput, runKeyRules } from "../shared/key_rules";
import { recognize } from "../shared/recognition";
import { captureKeyRules } from "./capture_keys";
import { langApplyEnabled, LANG_HINT, missingLine, statusLine } from "./ocr_section";
import { FORMATS } from "./save_options";
import { SettingsController } from "./settings_controller";
import {
  AUTOSTART_NOTE,
  DEFAULT_FOLDER_MARK,
  exampleHint,
  desktopKeyLines,
  failedLines,
  keysHeldByApp,
  folderShown,
  keyText,
  LOADING,
  QUICK_SAVE_LINE,
} from "./settings_texts";
import type { ImageFormat } from "./settings_types";

type Draw = () => void;

function text<K extends keyof HTMLElementTagNameMap>(tag: K, className: string, parent: HTMLElement, content = "") {
  const el = element(tag, className, parent);
  el.textContent = content;
  return el;
}

function button(parent: HTMLElement, label: string, onClick: () => void): HTMLButtonElement {
  const el = text("button", "button", parent, label);
  el.type = "button";
  el.addEventListener("click", onClick);
  return el;
}

function checkLine(parent: HTMLElement, label: string, onChange: (checked: boolean) => void, className = ""): HTMLInputElement {
  const line = element("label", `check-line ${className}`.trim(), parent);
  const box = element("input", "", line);
  box.type = "checkbox";
  text("span", "", line, label);
  box.addEventListener("change", () => onChange(box.checked));
  return box;
}

function section(parent: HTMLElement, heading: string): HTMLElement {
  const el = element("section", "section", parent);
  text("h2", "section-heading", el, heading);
  return el;
}

/** A field shows its edit without moving the caret while it is already there. */
function showValue(field: HTMLInputElement | HTMLSelectElement, value: string): void {
  if (field.value !== value) field.value = value;
}

function hotkeySection(root: HTMLElement, page: SettingsController): Draw {
  const el = section(root, "단축키");
  const rows = element("div", "hotkey-rows", el);
  const error = text("p", "error-text", el);
  error.setAttribute("role", "alert");
  const failed = element("div", "failed-lines", el);
  const desktop = element("div", "desktop-keys", el);
  const paused = checkLine(el, "단축키 일시 해제(다시 시작하면 켜집니다)", (on) => void page.setPaused(on), "pause-line");
  return () => {
    const view = page.view!;
    const busy = page.capturing !== null;
    rows.replaceChildren(
      ...view.hotkeys.map((entry) => {
        const row = element("div", "hotkey-row");
        row.dataset.action = entry.id;
        text("span", "hotkey-label", row, entry.label);
        text("span", "hotkey-keys", row, keyText(entry, page.capturing === entry.id));
        button(row, "변경", () => void page.beginCapture(entry.id)).disabled = busy;
        button(row, "초기화", () => void page.resetHotkey(entry.id)).disabled = busy || entry.is_default;
        return row;
      }),
    );
    error.textContent = page.error ?? "";
    error.hidden = page.error === null;
    failed.replaceChildren(...failedLines(view).map((line) => text("p", "muted", failed, line)));
    paused.checked = page.pausedShown();
    paused.disabled = busy;
    desktop.replaceChildren(...desktopKeyLines(view).map((line) => text("p", "muted", desktop, line)));
    const held = keysHeldByApp(view);
    rows.hidden = !held;
    paused.parentElement!.hidden = !held;
  };
}

function startSection(root: HTMLElement, page: SettingsController): Draw {
  const el = section(root, "시작");
  const box = checkLine(el, "로그인할 때 자동 실행", (on) => void page.setAutostart(on));
  const note = text("p", "muted", el, AUTOSTART_NOTE);
  return () => {
    const autostart = page.view!.autostart;
    box.checked = autostart === true;
    box.disabled = autostart === null;
    note.hidden = autostart !== null;
  };
}

function saveOptionsSection(root: HTMLElement, page: SettingsController): Draw {
  const editor = page.saveOptions;
  const el = section(root, "저장 형식과 파일 이름");
  const formatRow = element("div", "row", el);
  text("span", "row-label", formatRow, "형식");
  const format = element("select", "field", formatRow);
  for (const { value, label } of FORMATS) text("option", "", format, label).value = value;
  const qualityLabel = text("label", "row", formatRow, "품질(1~100)");
  const quality = element("input", "field quality-field", qualityLabel);
  Object.assign(quality, { type: "number", min: "1", max: "100" });
  const patternRow = element("label", "row", el);
  text("span", "row-label", patternRow, "이름 규칙");
  const pattern = element("input", "field grow", patternRow);
  pattern.type = "text";
  pattern.spellcheck = false;
  const hint = text("p", "hint", el);
  const applyRow = element("div", "row", el);
  const apply = button(applyRow, "적용", () => void page.applySaveOptions());

  const drawEdits = () => {
    showValue(format, editor.edits.format);
    showValue(quality, editor.edits.quality);
    showValue(pattern, editor.edits.pattern);
    qualityLabel.hidden = !editor.qualityShown();
    apply.disabled = !editor.applyEnabled();
  };
  format.addEventListener("change", () => {
    editor.edits.format = format.value as ImageFormat;
    drawEdits();
  });
  quality.addEventListener("input", () => {
    editor.edits.quality = quality.value;
    drawEdits();
  });
  pattern.addEventListener("input", () => {
    editor.edits.pattern = pattern.value;
    drawEdits();
  });
  return () => {
    hint.textContent = exampleHint(page.view!.file_name_example);
    drawEdits();
  };
}

function ocrSection(root: HTMLElement, page: SettingsController): Draw {
  const el = section(root, "글자 인식(OCR)");
  const status = text("p", "muted", el);
  const missing = text("p", "primary-text", el);
  const row = element("label", "row", el);
  text("span", "", row, "인식 언어");
  const lang = element("input", "field lang-field", row);
  lang.type = "text";
  lang.spellcheck = false;
  const apply = button(row, "적용", () => void page.applyOcrLang());
  text("p", "hint", el, LANG_HINT);
  lang.addEventListener("input", () => {
    page.ocrLangEdit = lang.value;
    apply.disabled = !langApplyEnabled(lang.value, page.ocr?.lang ?? "");
  });
  void page.loadOcr();
  return () => {
    const ocr = page.ocr;
    el.hidden = ocr === null;
    if (ocr === null) return;
    status.textContent = statusLine(ocr);
    const missingText = missingLine(ocr);
    missing.textContent = missingText ?? "";
    missing.hidden = missingText === null;
    showValue(lang, page.ocrLangEdit);
    apply.disabled = !langApplyEnabled(page.ocrLangEdit, ocr.lang);
  };
}

function folderSection(root: HTMLElement, page: SettingsController): Draw {
  const el = section(root, "빠른 저장 폴더");
  text("p", "muted", el, QUICK_SAVE_LINE);
  const row = element("div", "row", el);
  const path = element("span", "folder-path grow", row);
  button(row, "폴더 선택", () => void page.pickFolder());
  const reset = button(row, "기본값", () => void page.clearFolder());
  const autoSave = checkLine(el, "복사·고정·스크롤 캡처 결과도 이 폴더에 자동 저장", (on) => void page.setAutoSave(on), "auto-save-line");
  return () => {
    const view = page.view!;
    const shown = folderShown(view);
    path.replaceChildren(shown.path);
    if (shown.isDefault) text("span", "muted", path, DEFAULT_FOLDER_MARK);
    reset.disabled = view.quick_save_dir === null;
    autoSave.checked = view.auto_save;
  };
}

function drawSections(root: HTMLElement, page: SettingsController): Draw {
  root.replaceChildren();
  const draws = [
    hotkeySection(root, page),
    startSection(root, page),
    saveOptionsSection(root, page),
    ...(recognize ? [ocrSection(root, page)] : []),
    folderSection(root, page),
  ];
  return () => draws.forEach((draw) => draw());
}

export function mount(root: HTMLElement): void {
  root.className = "settings";
  root.replaceChildren(text("p", "loading", root, LOADING));
  let draw: Draw | null = null;
  const page = new SettingsController(invoke, () => {
    if (page.view === null) return;
    draw ??= drawSections(root, page);
    draw();
  });
  // While capturing, keys are taken here, before they reach the focused control.
  window.addEventListener(
    "keydown",
    (e) => {
      if (page.capturing === null) return;
      e.stopPropagation();
      if (runKeyRules(captureKeyRules, keyInput(e), page)?.suppress) e.preventDefault();
    },
    true,
  );
  // Leaving the window (closing only hides it) must not leave the global hotkeys paused.
  window.addEventListener("blur", () => void page.endCapture(null));
  void page.load();
}
