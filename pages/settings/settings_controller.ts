// The settings page's state and commands. The page keeps no settings of its own: every change is a
// command, and the view the core answers replaces the shown one.
import { toMessage } from "../shared/ipc";
import { SaveOptionsEditor, saveOptionsArgs } from "./save_options";
import type { Invoke, OcrStatus, SettingsView } from "./settings_types";

export class SettingsController {
  /** Null until get_settings has answered. */
  view: SettingsView | null = null;
  error: string | null = null;
  /** The action whose keys are being captured. */
  capturing: string | null = null;
  /** Null until a status has arrived; the OCR section stays hidden till then. */
  ocr: OcrStatus | null = null;
  ocrLangEdit = "";
  readonly saveOptions = new SaveOptionsEditor();
  private pausedBefore = false;

  constructor(
    private readonly invoke: Invoke,
    private readonly changed: () => void,
  ) {}

  /** A failure leaves the page loading. */
  async load(): Promise<void> {
    try {
      this.show(await this.invoke<SettingsView>("get_settings"));
    } catch {
      // Nothing to show the error in before the sections exist.
    }
  }

  /** The pause box shows the state from before a capture throughout it. */
  pausedShown(): boolean {
    return this.capturing !== null ? this.pausedBefore : (this.view?.paused ?? false);
  }

  resetHotkey(action: string): Promise<boolean> {
    return this.command("set_hotkey", { action, accelerator: null });
  }

  setPaused(paused: boolean): Promise<boolean> {
    return this.command("set_hotkeys_paused", { paused });
  }

  setAutostart(enabled: boolean): Promise<boolean> {
    return this.command("set_autostart", { enabled });
  }

  applySaveOptions(): Promise<boolean> {
    return this.command("set_save_options", saveOptionsArgs(this.saveOptions.edits));
  }

  pickFolder(): Promise<boolean> {
    return this.command("pick_quick_save_dir");
  }

  clearFolder(): Promise<boolean> {
    return this.command("clear_quick_save_dir");
  }

  setAutoSave(enabled: boolean): Promise<boolean> {
    return this.command("set_auto_save", { enabled });
  }

  /** Pauses the global hotkeys first so the keys pressed here do not fire them; the pause's answer is not shown. */
  async beginCapture(action: string): Promise<void> {
    if (!this.view || this.capturing !== null) return;
    const remembered = this.view.paused;
    try {
      await this.invoke("set_hotkeys_paused", { paused: true });
    } catch (err) {
      this.fail(err);
      return;
    }
    this.pausedBefore = remembered;
    this.capturing = action;
    this.changed();
  }

  /** Stores the combination (none: Escape) and restores the pause state from before the capture. */
  async endCapture(combination: string | null): Promise<void> {
    const action = this.capturing;
    if (action === null) return;
    this.capturing = null;
    this.changed();
    const restore = { paused: this.pausedBefore };
    if (combination === null) {
      await this.command("set_hotkeys_paused", restore);
      return;
    }
    try {
      await this.invoke("set_hotkey", { action, accelerator: combination });
      this.show(await this.invoke<SettingsView>("set_hotkeys_paused", restore));
    } catch (failure) {
      // The refresh would clear the reason, so it is shown after the restored view.
      await this.command("set_hotkeys_paused", restore);
      this.fail(failure);
    }
  }

  async loadOcr(): Promise<void> {
    try {
      this.ocr = await this.invoke<OcrStatus>("get_ocr_status");
      this.ocrLangEdit = this.ocr.lang;
      this.changed();
    } catch (err) {
      this.fail(err);
    }
  }

  /** Sent as typed; the reloaded status resets the field. */
  async applyOcrLang(): Promise<void> {
    try {
      await this.invoke("set_ocr_lang", { lang: this.ocrLangEdit });
    } catch (err) {
      this.fail(err);
      return;
    }
    await this.loadOcr();
  }

  private async command(name: string, args?: Record<string, unknown>): Promise<boolean> {
    try {
      this.show(await this.invoke<SettingsView>(name, args));
      return true;
    } catch (err) {
      this.fail(err);
      return false;
    }
  }

  private show(view: SettingsView): void {
    this.view = view;
    this.error = null;
    this.saveOptions.sync(view);
    this.changed();
  }

  private fail(err: unknown): void {
    this.error = toMessage(err);
    this.changed();
  }
}
