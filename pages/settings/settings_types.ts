// What the core answers to the settings commands.

export interface HotkeyEntry {
  id: string;
  label: string;
  accelerators: string[];
  is_default: boolean;
}

export type ImageFormat = "png" | "jpg";

export interface SettingsView {
  hotkeys: HotkeyEntry[];
  quick_save_dir: string | null;
  image_format: ImageFormat;
  jpg_quality: number;
  file_name_pattern: string;
  auto_save: boolean;
  file_name_example: string;
  default_quick_save_dir: string | null;
  paused: boolean;
  autostart: boolean | null;
  /** Keys the system refused, most often held by another program, as "F1 (캡처)". */
  failed: string[];
  /** Stored combinations that do not parse, each with its action and the parser's reason. */
  unparsed: string[];
  /** Where the desktop binds the keys itself: what it bound, or the commands to bind there; null where the app holds them. */
  desktop_keys: DesktopKeys | null;
}

export type DesktopKeys = { bound: Record<string, string> } | { commands: Record<string, string> };

export interface OcrStatus {
  found: boolean;
  lang: string;
  installed: string[];
}

export type Invoke = <T>(name: string, args?: Record<string, unknown>) => Promise<T>;
