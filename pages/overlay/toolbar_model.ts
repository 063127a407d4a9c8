// What the toolbar column shows of the editing state, and what its controls do to it.
import { INITIAL_CUSTOM, type CustomColor, type Ink, type Tool, type WidthIndex } from "./annotate/model";
import { pickerShown, type PanelState } from "./annotate/options_panel";
import type { ToolbarAction } from "./actions/toolbar_layout";
import type { ColorPickerCommands } from "./color_picker";
import type { EditingState } from "./editing_state";
import type { Rect, Size } from "./geometry";

export interface ColumnModel {
  shown: boolean;
  /** Image pixels. */
  box: Rect | null;
  scale: number;
  client: Size;
  tool: Tool | null;
  canUndo: boolean;
  canRedo: boolean;
  /** Null while no tool is chosen. */
  panel: PanelState | null;
  /** The custom colour while the picker is shown, else null. */
  picker: CustomColor | null;
}

export interface ColumnCommands extends ColorPickerCommands {
  chooseGroup(tools: readonly Tool[]): void;
  action(action: ToolbarAction): void;
  chooseTool(tool: Tool): void;
  setFill(fill: boolean): void;
  setWidth(index: WidthIndex): void;
  setInk(ink: Ink): void;
  customSwatch(): void;
  /** Runs before any press on the column takes effect. */
  pressed(): void;
}

export function columnModel(current: EditingState, view: Size): ColumnModel {
  const sel = current.selection;
  const notes = current.annotations;
  const tool = notes.tool;
  const panel = tool === null ? null : { tool, fill: notes.fill, widthIndex: notes.widthIndex, ink: notes.ink, customColor: notes.customColor };
  return {
    shown: sel.phase === "editing" && !current.toolbarHidden,
    box: sel.box,
    scale: sel.scale,
    client: view,
    tool,
    canUndo: notes.canUndo,
    canRedo: notes.canRedo,
    panel,
    picker: pickerShown(tool, notes.ink, current.pickerOpen) ? notes.custom : null,
  };
}

/** Runs around every control: before a press takes effect, and after it changed something. */
export interface ColumnHooks {
  pressed(): void;
  changed(): void;
}

/** The controls act on whichever capture is loaded when they are used; with none they do nothing. */
export function columnCommands(current: () => EditingState | null, hooks: ColumnHooks): ColumnCommands {
  return {
    chooseGroup: (tools) => current()?.chooseGroup(tools),
    action: (action) => current()?.toolbarAction(action),
    chooseTool: (tool) => current()?.annotations.setTool(tool),
    setFill: (fill) => {
      const state = current();
      if (state && state.annotations.fill !== fill) state.annotations.toggleFill();
    },
    setWidth: (index) => current()?.annotations.setWidthIndex(index),
    setInk: (ink) => current()?.annotations.setInk(ink),
    customSwatch: () => current()?.customSwatch(),
    custom: () => current()?.annotations.custom ?? INITIAL_CUSTOM,
    setCustom: (custom) => current()?.annotations.setCustom(custom),
    pressed: () => hooks.pressed(),
    changed: () => hooks.changed(),
  };
}
