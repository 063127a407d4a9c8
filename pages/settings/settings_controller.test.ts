import { describe, expect, it } from "vitest";
import { runKeyRules, type KeyInput } from "../shared/key_rules";
import { key } from "../shared/test_keys";
import { captureKeyRules } from "./capture_keys";
import { SettingsController } from "./settings_controller";
import type { SettingsView } from "./settings_types";

const VIEW: SettingsView = {
  hotkeys: [{ id: "capture", label: "캡처", accelerators: ["F1"], is_default: true }],
  quick_save_dir: null,
  image_format: "png",
  jpg_quality: 90,
  file_name_pattern: "veltrox_%Y%m%d_%H%M%S",
  auto_save: false,
  file_name_example: "veltrox_20260101_120000.png",
  default_quick_save_dir: "/home/u/Pictures/veltrox",
  paused: false,
  autostart: false,
  failed: [],
  desktop_keys: null,
  unparsed: [],
};

type Answer = unknown | ((args: Record<string, unknown> | undefined) => unknown);

/** A core that answers each command from a script: a value, or a thrown text. */
function fakeCore(script: Record<string, Answer[]>) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const invoke = async <T>(name: string, args?: Record<string, unknown>): Promise<T> => {
    calls.push([name, args]);
    const queue = script[name];
    if (!queue || queue.length === 0) throw `알 수 없는 명령입니다: ${name}`;
    const answer = queue.length > 1 ? queue.shift() : queue[0];
    if (answer instanceof Failure) throw answer.text;
    return answer as T;
  };
  return { page: new SettingsController(invoke, () => {}), calls };
}

class Failure {
  constructor(readonly text: string) {}
}

const press = (code: string, mods: Partial<KeyInput> = {}): KeyInput => key("", { code, ...mods });

async function loaded(script: Record<string, Answer[]>) {
  const core = fakeCore({ get_settings: [VIEW], ...script });
  await core.page.load();
  core.calls.length = 0;
  return core;
}

describe("settings messages", () => {
  it("stays loading when get_settings fails", async () => {
    const { page } = fakeCore({ get_settings: [new Failure("끊김")] });
    await page.load();
    expect([page.view, page.error]).toEqual([null, null]);
  });

  it("shows a failure as the core's text until the next view replaces it", async () => {
    const { page } = await loaded({
      set_save_options: [new Failure("JPG 품질은 1~100 사이여야 합니다")],
      set_auto_save: [{ ...VIEW, auto_save: true }],
    });
    page.saveOptions.edits.quality = "0";
    expect(await page.applySaveOptions()).toBe(false);
    expect(page.error).toBe("JPG 품질은 1~100 사이여야 합니다");
    expect(page.view).toEqual(VIEW);
    await page.setAutoSave(true);
    expect([page.error, page.view?.auto_save]).toEqual([null, true]);
  });

  it("sends each change with its arguments", async () => {
    const { page, calls } = await loaded({
      set_hotkey: [VIEW], set_hotkeys_paused: [VIEW], set_autostart: [VIEW], set_save_options: [VIEW],
      pick_quick_save_dir: [VIEW], clear_quick_save_dir: [VIEW], set_auto_save: [VIEW],
    });
    page.saveOptions.edits = { format: "jpg", quality: "", pattern: " a " };
    await page.resetHotkey("paste");
    await page.setPaused(true);
    await page.setAutostart(true);
    await page.applySaveOptions();
    await page.pickFolder();
    await page.clearFolder();
    await page.setAutoSave(false);
    expect(calls).toEqual([
      ["set_hotkey", { action: "paste", accelerator: null }],
      ["set_hotkeys_paused", { paused: true }],
      ["set_autostart", { enabled: true }],
      ["set_save_options", { format: "jpg", quality: 0, pattern: " a " }],
      ["pick_quick_save_dir", undefined],
      ["clear_quick_save_dir", undefined],
      ["set_auto_save", { enabled: false }],
    ]);
  });
});

describe("hotkey capture", () => {
  const PAUSED_VIEW = { ...VIEW, paused: true };

  it("never starts when pausing fails", async () => {
    const { page, calls } = await loaded({ set_hotkeys_paused: [new Failure("멈추지 못함")] });
    await page.beginCapture("capture");
    expect([page.capturing, page.error]).toEqual([null, "멈추지 못함"]);
    expect(calls).toHaveLength(1);
  });

  it("keeps showing the pause state from before, whatever views arrive meanwhile", async () => {
    const { page } = await loaded({ set_hotkeys_paused: [PAUSED_VIEW], set_auto_save: [PAUSED_VIEW] });
    await page.beginCapture("capture");
    expect([page.capturing, page.pausedShown(), page.view?.paused]).toEqual(["capture", false, false]);
    await page.setAutoSave(false);
    expect(page.pausedShown()).toBe(false);
    await page.beginCapture("paste");
    expect(page.capturing).toBe("capture");
  });

  it.each<[string, KeyInput[], [string, Record<string, unknown>][]]>([
    ["Escape restores the pause state and changes nothing", [press("Escape")], []],
    ["lone Shift and lone A keep waiting, F5 is taken", [press("ShiftLeft", { shift: true }), press("KeyA"), press("F5")],
      [["set_hotkey", { action: "capture", accelerator: "F5" }]]],
    ["Ctrl+Shift+A is taken", [press("KeyA", { ctrl: true, shift: true })],
      [["set_hotkey", { action: "capture", accelerator: "Ctrl+Shift+A" }]]],
  ])("%s", async (_, keys, change) => {
    const after = { ...VIEW, hotkeys: [{ ...VIEW.hotkeys[0], is_default: false }] };
    const { page, calls } = await loaded({ set_hotkeys_paused: [PAUSED_VIEW, after], set_hotkey: [after] });
    await page.beginCapture("capture");
    for (const k of keys) {
      expect(page.capturing).toBe("capture");
      expect(runKeyRules(captureKeyRules, k, page)?.suppress).toBe(true);
    }
    expect(page.capturing).toBeNull();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(calls).toEqual([["set_hotkeys_paused", { paused: true }], ...change, ["set_hotkeys_paused", { paused: false }]]);
    expect(page.view).toEqual(after);
    expect(page.error).toBeNull();
  });

  it("restores a pause that was on before", async () => {
    const { page, calls } = await loaded({ get_settings: [PAUSED_VIEW], set_hotkeys_paused: [PAUSED_VIEW] });
    await page.load();
    calls.length = 0;
    await page.beginCapture("capture");
    await page.endCapture(null);
    expect(calls.map(([, args]) => args)).toEqual([{ paused: true }, { paused: true }]);
  });

  it.each<[string, Record<string, Answer[]>, string, number]>([
    ["a refused combination", { set_hotkey: [new Failure("'붙이기' 동작이 이미 쓰고 있는 단축키입니다")], set_hotkeys_paused: [VIEW] },
      "'붙이기' 동작이 이미 쓰고 있는 단축키입니다", 1],
    ["a failed restore after the change", { set_hotkey: [VIEW], set_hotkeys_paused: [VIEW, new Failure("복원 실패"), VIEW] },
      "복원 실패", 2],
  ])("the reason of %s survives the restored view", async (_, script, reason, restores) => {
    const { page, calls } = await loaded(script);
    await page.beginCapture("capture");
    await page.endCapture("Ctrl+Alt+V");
    expect(page.error).toBe(reason);
    expect(page.view).toEqual(VIEW);
    expect(calls.filter(([name, args]) => name === "set_hotkeys_paused" && args?.paused === false)).toHaveLength(restores);
  });
});

describe("OCR status", () => {
  it("hides the section and shows the error until a status arrives", async () => {
    const { page } = await loaded({ get_ocr_status: [new Failure("실행할 수 없음")] });
    await page.loadOcr();
    expect([page.ocr, page.error]).toEqual([null, "실행할 수 없음"]);
  });

  it("sends the language set as typed and resets the field from the reloaded status", async () => {
    const { page, calls } = await loaded({
      get_ocr_status: [{ found: true, lang: "kor+eng", installed: ["kor"] }, { found: true, lang: "kor", installed: ["kor"] }],
      set_ocr_lang: [null],
    });
    await page.loadOcr();
    expect(page.ocrLangEdit).toBe("kor+eng");
    page.ocrLangEdit = " kor ";
    await page.applyOcrLang();
    expect(calls).toContainEqual(["set_ocr_lang", { lang: " kor " }]);
    expect(page.ocrLangEdit).toBe("kor");
  });
});
