// The settings page's own texts, and the ones it builds from the settings view.
import { displayCombination } from "./combination";
import type { HotkeyEntry, SettingsView } from "./settings_types";

export const LOADING = "불러오는 중\u2026";
export const PRESS_KEYS = "키를 누르세요 (Esc 취소)";
export const AUTOSTART_NOTE = "개발 중인 앱에서는 설정할 수 없습니다. 설치한 앱에서 켜세요.";
export const DEFAULT_FOLDER_MARK = " (기본)";
/** The overlay's fixed quick-save key, not a setting. */
const QUICK_SAVE_KEY = "CommandOrControl+Shift+S";

export function keyText(entry: HotkeyEntry, capturing: boolean): string {
  return capturing ? PRESS_KEYS : entry.accelerators.map(displayCombination).join("  ");
}

export function failedLine(failed: readonly string[]): string | null {
  return failed.length === 0 ? null : `다른 프로그램이 쓰고 있어 등록하지 못했습니다: ${failed.join(", ")}`;
}

/** The lines under the hotkeys: the keys held elsewhere in one, then each key that does not parse with its reason. */
export function failedLines(view: Pick<SettingsView, "failed" | "unparsed">): string[] {
  const held = failedLine(view.failed);
  return held === null ? [...view.unparsed] : [held, ...view.unparsed];
}

export const DESKTOP_BOUND_HEADING = "이 데스크톱에서는 단축키를 데스크톱이 정합니다. 지금 정해진 키:";
export const DESKTOP_COMMANDS_HEADING =
  "이 데스크톱에서는 앱이 단축키를 잡을 수 없습니다. 데스크톱의 키보드 설정에서 각 동작에 이 명령을 연결하세요:";
export const NOT_BOUND = "정해지지 않음";

/** What the desktop bound to each action, or the command to bind to it there; nothing where the app holds its keys. */
export function desktopKeyLines(view: Pick<SettingsView, "hotkeys" | "desktop_keys">): string[] {
  const keys = view.desktop_keys;
  if (keys === null) return [];
  if ("bound" in keys)
    return [DESKTOP_BOUND_HEADING, ...view.hotkeys.map((entry) => `${entry.label}: ${keys.bound[entry.id] ?? NOT_BOUND}`)];
  return [
    DESKTOP_COMMANDS_HEADING,
    ...view.hotkeys.filter((entry) => entry.id in keys.commands).map((entry) => `${entry.label}: ${keys.commands[entry.id]}`),
  ];
}

/** Only the desktop's own settings hold keys then: changing them here would do nothing. */
export function keysHeldByApp(view: Pick<SettingsView, "desktop_keys">): boolean {
  return view.desktop_keys === null || "bound" in view.desktop_keys;
}

export function exampleHint(example: string): string {
  return `%Y 연 · %m 월 · %d 일 · %H 시 · %M 분 · %S 초. 지금 저장하면 ${example}`;
}

export const QUICK_SAVE_LINE = `${displayCombination(QUICK_SAVE_KEY)}로 대화상자 없이 이 폴더에 저장합니다.`;

export interface FolderShown {
  path: string;
  isDefault: boolean;
}

/** The chosen folder, else the default one; no path when neither is known. */
export function folderShown(view: Pick<SettingsView, "quick_save_dir" | "default_quick_save_dir">): FolderShown {
  if (view.quick_save_dir !== null) return { path: view.quick_save_dir, isDefault: false };
  return { path: view.default_quick_save_dir ?? "", isDefault: true };
}
