import { describe, expect, it, vi } from "vitest";
import type { CaptureRecord } from "./capture_loader";
import { COPIED_PREFIX, EditingState, type EditingPorts } from "./editing_state";

function record(preselect: CaptureRecord["preselect"] = null): CaptureRecord {
  // One orange pixel, then black.
  const rgba = new Uint8ClampedArray([255, 128, 0, 255, 0, 0, 0, 255]);
  return { image: { width: 2, height: 1, rgba }, windows: [], preselect, load: 1 };
}

function setup(options: { preselect?: CaptureRecord["preselect"]; copyFails?: boolean } = {}) {
  const ports = {
    announceActive: vi.fn(),
    discardAnnotations: vi.fn(),
    copyText: vi.fn(() => (options.copyFails ? Promise.reject("알 수 없는 명령입니다: copy_text") : Promise.resolve(null))),
    moveCursor: vi.fn(() => Promise.resolve(null)),
    close: vi.fn(),
    changed: vi.fn(),
  } satisfies EditingPorts;
  const state = new EditingState(record(options.preselect ?? null), 1, ports);
  const pointAt = (x: number, y: number) => state.selection.move({ view: { x, y }, image: { x, y }, button: -1 });
  return { state, ports, pointAt };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("editing state", () => {
  it("starts in detect, or in editing with a preselection that discards drawings then announces itself", () => {
    expect(setup().state.phase()).toBe("detect");
    const t = setup({ preselect: { x: 0, y: 0, w: 1, h: 1 } });
    expect(t.state.phase()).toBe("editing");
    expect(t.state.selection.box).toEqual({ x: 0, y: 0, w: 1, h: 1 });
    expect(t.ports.discardAnnotations.mock.invocationCallOrder[0]).toBeLessThan(t.ports.announceActive.mock.invocationCallOrder[0]);
  });

  it.each([
    ["hex", false, "#FF8000"],
    ["rgb", true, "255, 128, 0"],
  ])("copies the colour in %s notation and says so", async (_, toggle, text) => {
    const t = setup();
    t.pointAt(0, 0);
    if (toggle) t.state.toggleMode();
    t.state.copyColour();
    expect(t.ports.copyText).toHaveBeenCalledWith(text);
    await settle();
    expect(t.state.message).toBe(COPIED_PREFIX + text);
    expect(t.ports.changed).toHaveBeenCalled();
  });

  it("shows nothing when the copy fails", async () => {
    const t = setup({ copyFails: true });
    t.pointAt(0, 0);
    t.state.copyColour();
    await settle();
    expect(t.state.message).toBe("");
  });

  it.each([
    ["one pixel right", [0, 0], [1, 0], [1, 0]],
    ["no further than the image's last pixel", [1, 0], [1, 0], [1, 0]],
    ["no further than its first pixel", [0, 0], [0, -1], [0, 0]],
  ])("moves the cursor from the pointer's image point %s", (_, [x, y], [dx, dy], expected) => {
    const t = setup();
    t.pointAt(x, y);
    t.state.moveCursor(dx, dy);
    expect(t.ports.moveCursor).toHaveBeenCalledWith(...expected);
  });

  it("a reset from another overlay returns to detect and discards drawings", () => {
    const t = setup({ preselect: { x: 0, y: 0, w: 2, h: 1 } });
    t.ports.discardAnnotations.mockClear();
    t.state.resetAll();
    expect(t.state.phase()).toBe("detect");
    expect(t.state.selection.box).toBeNull();
    expect(t.ports.discardAnnotations).toHaveBeenCalledTimes(1);
    expect(t.ports.announceActive).toHaveBeenCalledTimes(1);
  });

  it("losing focus lets go of Alt and Space", () => {
    const t = setup();
    t.state.setAltHeld(true);
    t.state.setSpaceHeld(true);
    t.state.releaseKeys();
    expect(t.state.altHeld()).toBe(false);
    expect(t.state.selection.spaceHeld).toBe(false);
  });
});
