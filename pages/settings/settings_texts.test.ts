import { describe, expect, it } from "vitest";
import {
  DESKTOP_BOUND_HEADING,
  DESKTOP_COMMANDS_HEADING,
  desktopKeyLines,
  exampleHint,
  failedLine,
  failedLines,
  folderShown,
  keysHeldByApp,
  keyText,
  PRESS_KEYS,
  QUICK_SAVE_LINE,
} from "./settings_texts";

describe("settings texts", () => {
  const entry = { id: "capture", label: "캡처", accelerators: ["CommandOrControl+Shift+A", "F1"], is_default: false };

  it("shows every key in display form, two spaces apart, or the prompt while capturing", () => {
    expect(keyText(entry, false)).toBe("Ctrl+Shift+A  F1");
    expect(keyText(entry, true)).toBe(PRESS_KEYS);
    expect(keyText({ ...entry, accelerators: [] }, false)).toBe("");
  });

  it("lists what could not be registered, and nothing when all were", () => {
    expect(failedLine([])).toBeNull();
    expect(failedLine(["F1 (캡처)", "F3 (붙이기)"])).toBe("다른 프로그램이 쓰고 있어 등록하지 못했습니다: F1 (캡처), F3 (붙이기)");
  });

  const unparsable = "캡처: 'Ctrl+Nope'은(는) 올바른 단축키가 아닙니다 (알 수 없는 키 이름입니다: Nope)";
  it.each([
    ["nothing failed", { failed: [], unparsed: [] }, []],
    ["only a key that does not parse: its own reason, not another program", { failed: [], unparsed: [unparsable] }, [unparsable]],
    [
      "both: the held keys first",
      { failed: ["F3 (클립보드 이미지 고정)"], unparsed: [unparsable] },
      ["다른 프로그램이 쓰고 있어 등록하지 못했습니다: F3 (클립보드 이미지 고정)", unparsable],
    ],
  ])("failed lines: %s", (_name, view, lines) => {
    expect(failedLines(view)).toEqual(lines);
  });

  const hotkeys = [
    { id: "capture", label: "캡처", accelerators: ["F1"], is_default: true },
    { id: "paste", label: "클립보드 이미지 고정", accelerators: ["F3"], is_default: true },
  ];
  it.each([
    ["the app holds its keys", null, [], true],
    [
      "the desktop bound one of two",
      { bound: { capture: "Ctrl+Alt+S" } },
      [DESKTOP_BOUND_HEADING, "캡처: Ctrl+Alt+S", "클립보드 이미지 고정: 정해지지 않음"],
      true,
    ],
    [
      "the user binds commands",
      { commands: { capture: "veltrox capture", paste: "veltrox paste" } },
      [DESKTOP_COMMANDS_HEADING, "캡처: veltrox capture", "클립보드 이미지 고정: veltrox paste"],
      false,
    ],
  ] as const)("desktop keys when %s", (_name, desktop_keys, lines, held) => {
    const view = { hotkeys, desktop_keys };
    expect(desktopKeyLines(view)).toEqual(lines);
    expect(keysHeldByApp(view)).toBe(held);
  });

  it("names the quick-save key in display form and the core's example file name", () => {
    expect(QUICK_SAVE_LINE).toBe("Ctrl+Shift+S로 대화상자 없이 이 폴더에 저장합니다.");
    expect(exampleHint("shot_1230.png")).toBe("%Y 연 · %m 월 · %d 일 · %H 시 · %M 분 · %S 초. 지금 저장하면 shot_1230.png");
  });

  it.each([
    [{ quick_save_dir: "/data/shots", default_quick_save_dir: "/home/u/Pictures/veltrox" }, { path: "/data/shots", isDefault: false }],
    [{ quick_save_dir: null, default_quick_save_dir: "/home/u/Pictures/veltrox" }, { path: "/home/u/Pictures/veltrox", isDefault: true }],
    [{ quick_save_dir: null, default_quick_save_dir: null }, { path: "", isDefault: true }],
  ])("folder shown for %j", (view, shown) => {
    expect(folderShown(view)).toEqual(shown);
  });
});
