import { describe, expect, it, vi } from "vitest";
import { INITIAL_CUSTOM } from "./annotate/model";
import type { CaptureRecord } from "./capture_loader";
import { EditingState, type EditingPorts } from "./editing_state";
import { columnCommands, columnModel } from "./toolbar_model";

const VIEW = { w: 40, h: 40 };

function editingState(preselect: CaptureRecord["preselect"]): EditingState {
  const record: CaptureRecord = { image: { width: 40, height: 40, rgba: new Uint8ClampedArray(40 * 40 * 4) }, windows: [], preselect, load: 1 };
  const ports = { announceActive: vi.fn(), changed: vi.fn(), copyText: vi.fn(), moveCursor: vi.fn(), commands: {}, pictures: {} };
  return new EditingState(record, 1, ports as unknown as EditingPorts);
}

const BOX = { x: 2, y: 3, w: 20, h: 10 };

describe("toolbar column model", () => {
  it.each<[string, CaptureRecord["preselect"], (s: EditingState) => void, { shown: boolean; panel: boolean; picker: boolean }]>([
    ["hidden before a region is chosen", null, () => {}, { shown: false, panel: false, picker: false }],
    ["shown on a chosen region without a panel", BOX, () => {}, { shown: true, panel: false, picker: false }],
    ["hidden while the toolbar is switched off", BOX, (s) => s.toggleToolbar(), { shown: false, panel: false, picker: false }],
    ["a tool brings its panel", BOX, (s) => s.annotations.setTool("rect"), { shown: true, panel: true, picker: false }],
    ["the custom swatch opens the picker", BOX, (s) => (s.annotations.setTool("pen"), s.customSwatch()), { shown: true, panel: true, picker: true }],
    ["a second press on the swatch closes it", BOX, (s) => (s.annotations.setTool("pen"), s.customSwatch(), s.customSwatch()), { shown: true, panel: true, picker: false }],
    ["no picker without a tool that has colours", BOX, (s) => (s.annotations.setTool("mosaic"), s.customSwatch()), { shown: true, panel: true, picker: false }],
  ])("%s", (_, preselect, act, expected) => {
    const state = editingState(preselect);
    act(state);
    const model = columnModel(state, VIEW);
    expect({ shown: model.shown, panel: model.panel !== null, picker: model.picker !== null }).toEqual(expected);
    expect(model.client).toBe(VIEW);
    expect(model.box).toEqual(preselect);
    if (model.panel) expect(model.panel.tool).toBe(state.annotations.tool);
  });
});

describe("toolbar column commands", () => {
  it("act on the state loaded when used, and on nothing between captures", () => {
    let current: EditingState | null = null;
    const hooks = { pressed: vi.fn(), changed: vi.fn() };
    const commands = columnCommands(() => current, hooks);
    commands.chooseTool("rect");
    expect(commands.custom()).toEqual(INITIAL_CUSTOM);
    current = editingState(BOX);
    commands.chooseTool("ellipse");
    expect(current.annotations.tool).toBe("ellipse");
    commands.pressed();
    commands.changed();
    expect([hooks.pressed.mock.calls.length, hooks.changed.mock.calls.length]).toEqual([1, 1]);
  });

  it.each([
    ["setting the fill it already has keeps it", true],
    ["setting the other fill switches it", false],
  ])("%s", (_, same) => {
    const state = editingState(BOX);
    state.annotations.setTool("marker");
    const before = state.annotations.fill;
    columnCommands(() => state, { pressed: () => {}, changed: () => {} }).setFill(same ? before : !before);
    expect(state.annotations.fill).toBe(same ? before : !before);
  });
});
