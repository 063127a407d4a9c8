import { describe, expect, it, vi } from "vitest";
import type { CaptureRecord } from "./capture_loader";
import { COPIED_PREFIX, EditingState, type EditingPorts } from "./editing_state";
import { rightClick } from "./actions/command_bindings";
import { dispatchPointer } from "./pointer_dispatch";

function record(preselect: CaptureRecord["preselect"] = null, width = 2, height = 1): CaptureRecord {
  // One orange pixel, then black.
  const rgba = new Uint8ClampedArray(width * height * 4);
  rgba.set([255, 128, 0, 255, 0, 0, 0, 255]);
  return { image: { width, height, rgba }, windows: [], preselect, load: 1 };
}

interface Options {
  preselect?: CaptureRecord["preselect"];
  copyFails?: boolean;
  size?: [number, number];
}

function setup(options: Options = {}) {
  const [width, height] = options.size ?? [2, 1];
  const png = new ArrayBuffer(8);
  const ports = {
    announceActive: vi.fn(),
    copyText: vi.fn(() => (options.copyFails ? Promise.reject("알 수 없는 명령입니다: copy_text") : Promise.resolve(null))),
    moveCursor: vi.fn(() => Promise.resolve(null)),
    changed: vi.fn(),
    commands: { invoke: vi.fn(async () => null), invokeBinary: vi.fn(async () => null) },
    pictures: { compose: vi.fn(async () => ({ bytes: png, headers: { "x-rgba-size": "40,40" } })) },
  };
  const state = new EditingState(record(options.preselect ?? null, width, height), 1, ports as unknown as EditingPorts);
  const pointAt = (x: number, y: number) => state.selection.move({ view: { x, y }, image: { x, y }, button: -1 });
  const at = (x: number, y: number, button = 0) => ({ view: { x, y }, image: { x, y }, button });
  const drag = (from: [number, number], to: [number, number]) => {
    dispatchPointer(state.pointerHandlers, "press", at(...from));
    dispatchPointer(state.pointerHandlers, "move", at(...to, -1));
    dispatchPointer(state.pointerHandlers, "release", at(...to));
  };
  return { state, ports, pointAt, drag, png };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe("editing state", () => {
  it("starts in detect, or in editing with a preselection that announces itself", () => {
    expect(setup().state.selection.phase).toBe("detect");
    const t = setup({ preselect: { x: 0, y: 0, w: 1, h: 1 } });
    expect(t.state.selection.phase).toBe("editing");
    expect(t.state.selection.box).toEqual({ x: 0, y: 0, w: 1, h: 1 });
    expect(t.ports.announceActive).toHaveBeenCalledTimes(1);
  });

  it.each([
    ["hex", false, "#FF8000"],
    ["rgb", true, "255, 128, 0"],
  ])("copies the colour in %s notation and says so", async (_, toggle, text) => {
    const t = setup();
    t.pointAt(0, 0);
    if (toggle) t.state.toggleMode();
    t.state.copyColor();
    expect(t.ports.copyText).toHaveBeenCalledWith(text);
    await settle();
    expect(t.state.message).toBe(COPIED_PREFIX + text);
    expect(t.ports.changed).toHaveBeenCalled();
  });

  it("shows nothing when the copy fails", async () => {
    const t = setup({ copyFails: true });
    t.pointAt(0, 0);
    t.state.copyColor();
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
    const t = setup({ preselect: { x: 0, y: 0, w: 40, h: 40 }, size: [40, 40] });
    t.state.chooseGroup(["rect", "ellipse"]);
    t.drag([5, 5], [20, 20]);
    expect(t.state.annotations.shapes).toHaveLength(1);
    t.state.resetToDetect();
    expect(t.state.selection.phase).toBe("detect");
    expect(t.state.selection.box).toBeNull();
    expect(t.state.annotations.shapes).toEqual([]);
    expect(t.state.annotations.tool).toBeNull();
    expect(t.ports.announceActive).toHaveBeenCalledTimes(1);
  });

  it("drawing goes before the region: a drag inside the box with a tool draws instead of reselecting", () => {
    const t = setup({ preselect: { x: 10, y: 10, w: 20, h: 20 }, size: [40, 40] });
    t.state.chooseGroup(["rect", "ellipse"]);
    t.drag([12, 12], [25, 25]);
    expect(t.state.selection.box).toEqual({ x: 10, y: 10, w: 20, h: 20 });
    expect(t.state.annotations.shapes).toMatchObject([{ kind: "rect", a: { x: 12, y: 12 }, b: { x: 25, y: 25 } }]);
    expect(t.state.selection.editState).toEqual({ annotated: true, toolActive: true });
  });

  it("an export finishes the open polyline and sends it with the drawings", async () => {
    const t = setup({ preselect: { x: 0, y: 0, w: 40, h: 40 }, size: [40, 40] });
    t.state.chooseGroup(["arrow", "line"]);
    t.drag([5, 5], [5, 5]);
    dispatchPointer(t.state.pointerHandlers, "press", { view: { x: 30, y: 5 }, image: { x: 30, y: 5 }, button: 0 });
    void t.state.actions.exportImage("copy_image");
    await settle();
    expect(t.state.annotations.polyline).toBe(false);
    expect(t.ports.pictures.compose).toHaveBeenCalledWith(
      { x: 0, y: 0, w: 40, h: 40 },
      [expect.objectContaining({ kind: "arrow", points: [{ x: 5, y: 5 }, { x: 30, y: 5 }] })],
      "rgba",
    );
    expect(t.ports.commands.invokeBinary).toHaveBeenCalledWith("copy_image", t.png, {
      "x-rgba-size": "40,40",
      "x-region": "0,0",
    });
  });

  it("right-clicks step back from a chosen tool to detect and then close", () => {
    const t = setup({ preselect: { x: 0, y: 0, w: 40, h: 40 }, size: [40, 40] });
    t.state.chooseGroup(["pen"]);
    expect([rightClick(t.state), rightClick(t.state), rightClick(t.state)]).toEqual(["setNoTool", "resetToDetect", "close"]);
    expect(t.state.selection.phase).toBe("detect");
    expect(t.ports.commands.invoke).toHaveBeenCalledWith("cancel_capture");
  });

  it("losing focus lets go of Alt and Space", () => {
    const t = setup();
    t.state.setAltHeld(true);
    t.state.selection.setSpaceHeld(true);
    t.state.releaseKeys();
    expect(t.state.altHeld()).toBe(false);
    expect(t.state.selection.spaceHeld).toBe(false);
  });
});
