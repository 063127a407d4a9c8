import { describe, expect, it, vi } from "vitest";
import { BAD_CAPTURE_SIZE, decodeRawCapture } from "../shared/ipc";
import {
  CaptureLoader,
  READY_FALLBACK_MS,
  parsePreselect,
  parseWindows,
  type CaptureRecord,
  type LoadReason,
} from "./capture_loader";

interface Deferred {
  resolve: (value: unknown) => void;
  reject: (reason: unknown) => void;
}

function rawCapture(width: number, height: number, fill = 7): ArrayBuffer {
  const buf = new ArrayBuffer(8 + width * height * 4);
  const head = new DataView(buf);
  head.setUint32(0, width, true);
  head.setUint32(4, height, true);
  new Uint8Array(buf, 8).fill(fill);
  return buf;
}

const LOAD_COMMANDS = ["get_capture", "get_windows", "get_preselect"] as const;
type LoadCommand = (typeof LOAD_COMMANDS)[number];

function setup(options: { onCapture?: (record: CaptureRecord) => void; cancelFails?: boolean } = {}) {
  const pending: { name: string; answer: Deferred }[] = [];
  const invoke = vi.fn((name: string) => {
    if (name === "cancel_capture" && options.cancelFails) return Promise.reject("코어와 통신하지 못했습니다");
    if (!(LOAD_COMMANDS as readonly string[]).includes(name)) return Promise.resolve(null);
    return new Promise((resolve, reject) => pending.push({ name, answer: { resolve, reject } }));
  });

  let nextId = 1;
  const frames = new Map<number, () => void>();
  const timers = new Map<number, { cb: () => void; ms: number }>();
  const requestFrame = vi.fn((cb: () => void) => {
    frames.set(nextId, cb);
    return nextId++;
  });
  const onCapture = vi.fn(options.onCapture ?? (() => {}));
  const onDrop = vi.fn();
  const log = vi.fn();

  const loader = new CaptureLoader({
    invoke,
    decode: vi.fn(decodeRawCapture),
    requestFrame,
    cancelFrame: (id) => frames.delete(id),
    setTimer: (cb, ms) => {
      timers.set(nextId, { cb, ms });
      return nextId++;
    },
    clearTimer: (id) => timers.delete(id as number),
    onCapture,
    onDrop,
    log,
  });

  /** The nth (0-based) pending call of a load command, across all loads. */
  const call = (name: LoadCommand, nth = 0) => {
    const found = pending.filter((p) => p.name === name)[nth];
    if (!found) throw new Error(`no ${name} #${nth}`);
    return found.answer;
  };

  return {
    loader,
    invoke,
    requestFrame,
    onCapture,
    onDrop,
    log,
    timers,
    call,
    /** Answers every command of the nth load successfully. */
    answer(nth: number, capture: ArrayBuffer = rawCapture(2, 1), windows: unknown = [], preselect: unknown = null) {
      call("get_capture", nth).resolve(capture);
      call("get_windows", nth).resolve(windows);
      call("get_preselect", nth).resolve(preselect);
    },
    /** Runs the callbacks queued before this frame; ones they request wait for the next frame. */
    runFrame() {
      const due = [...frames];
      frames.clear();
      for (const [, cb] of due) cb();
    },
    runTimers() {
      const due = [...timers.values()];
      timers.clear();
      for (const t of due) t.cb();
    },
    sent: (name: string) => invoke.mock.calls.filter(([n]) => n === name).length,
    takenLoads: () => onCapture.mock.calls.map(([r]) => r.load),
  };
}

describe("CaptureLoader loading", () => {
  it("starts all three commands before any of them answers", () => {
    const t = setup();
    void t.loader.load("start");
    expect(t.invoke.mock.calls.map(([name]) => name).sort()).toEqual([...LOAD_COMMANDS].sort());
  });

  it.each([
    ["no preselection", null, null],
    ["a preselected rectangle", { x: 1, y: 2, w: 30, h: 40, extra: true }, { x: 1, y: 2, w: 30, h: 40 }],
  ])("hands over the decoded record with %s", async (_, preselect, expected) => {
    const t = setup();
    const done = t.loader.load("start");
    t.answer(0, rawCapture(3, 2, 9), [{ x: -5, y: 0, w: 10, h: 20 }], preselect);
    await done;

    expect(t.onCapture).toHaveBeenCalledTimes(1);
    const record = t.onCapture.mock.calls[0][0];
    expect(record.image.width).toBe(3);
    expect(record.image.height).toBe(2);
    expect(record.image.rgba.length).toBe(3 * 2 * 4);
    expect(record.image.rgba[0]).toBe(9);
    expect(record.windows).toEqual([{ x: -5, y: 0, w: 10, h: 20 }]);
    expect(record.preselect).toEqual(expected);
    expect(record.load).toBe(1);
  });

  it.each([
    ["first", [0, 1]],
    ["last", [1, 0]],
  ])("takes only the newer of two overlapping loads when the older answers %s", async (_, order) => {
    const t = setup();
    const loads = [t.loader.load("start"), t.loader.load("start")];
    for (const nth of order) {
      t.answer(nth);
      await loads[nth];
    }
    expect(t.takenLoads()).toEqual([2]);
  });

  it("drops a load that was pending when the capture ended, and signals nothing", async () => {
    const t = setup();
    const done = t.loader.load("start");
    t.loader.end();
    expect(t.onDrop).toHaveBeenCalledTimes(1);
    t.answer(0);
    await done;
    t.runFrame();
    t.runFrame();
    t.runTimers();

    expect(t.onCapture).not.toHaveBeenCalled();
    expect(t.sent("overlay_ready")).toBe(0);
    expect(t.sent("cancel_capture")).toBe(0);
  });
});

describe("CaptureLoader failures", () => {
  const noCapture = (t: ReturnType<typeof setup>) => {
    t.call("get_capture").reject("캡처한 화면이 없습니다");
    t.call("get_windows").resolve([]);
    t.call("get_preselect").resolve(null);
  };
  const failures: [string, (t: ReturnType<typeof setup>) => void][] = [
    ["get_capture rejects", noCapture],
    ["get_preselect rejects", (t) => {
      t.call("get_capture").resolve(rawCapture(1, 1));
      t.call("get_windows").resolve([]);
      t.call("get_preselect").reject("코어와 통신하지 못했습니다");
    }],
    ["the capture has the wrong size", (t) => t.answer(0, rawCapture(2, 2).slice(0, 20))],
    ["the window list is malformed", (t) => t.answer(0, rawCapture(1, 1), { x: 0 })],
  ];
  const cases = failures.flatMap(([what, fail]) => [
    ["open", what, fail, 0],
    ["start", what, fail, 1],
  ] as [LoadReason, string, (t: ReturnType<typeof setup>) => void, number][]);

  it.each(cases)("a %s load where %s sends cancel_capture %i time(s)", async (reason, _, fail, cancels) => {
    const t = setup();
    const done = t.loader.load(reason);
    fail(t);
    await done;
    expect(t.sent("cancel_capture")).toBe(cancels);
    expect(t.onCapture).not.toHaveBeenCalled();
  });

  it("reports the size mismatch it cancels for", async () => {
    const t = setup();
    const done = t.loader.load("start");
    t.answer(0, new ArrayBuffer(12));
    await done;
    expect(t.log).toHaveBeenCalledWith(expect.any(String), new Error(BAD_CAPTURE_SIZE));
  });

  it.each([
    ["a newer load started", (t: ReturnType<typeof setup>) => void t.loader.load("start")],
    ["the capture ended", (t: ReturnType<typeof setup>) => t.loader.end()],
  ])("ignores a start load failing after %s", async (_, supersede) => {
    const t = setup();
    const done = t.loader.load("start");
    supersede(t);
    noCapture(t);
    await done;
    expect(t.sent("cancel_capture")).toBe(0);
  });

  it("drops a capture whose drawing throws and cancels without a ready signal", async () => {
    const t = setup({ onCapture: () => { throw new Error("draw"); } });
    const done = t.loader.load("start");
    t.answer(0);
    await done;
    t.runFrame();
    t.runFrame();
    t.runTimers();
    expect(t.onDrop).toHaveBeenCalledTimes(1);
    expect(t.sent("cancel_capture")).toBe(1);
    expect(t.sent("overlay_ready")).toBe(0);
  });

  it("keeps a failing cancel_capture from becoming an unhandled rejection", async () => {
    const t = setup({ cancelFails: true });
    t.loader.cancelCapture();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(t.log).toHaveBeenCalledWith(expect.stringContaining("cancel_capture"), "코어와 통신하지 못했습니다");
  });
});

describe("CaptureLoader ready signal", () => {
  async function taken(t = setup(), nth = 0) {
    const done = t.loader.load("start");
    t.answer(nth);
    await done;
    return t;
  }

  it("is scheduled only after the capture was drawn", async () => {
    const t = await taken();
    expect(t.requestFrame.mock.invocationCallOrder[0]).toBeGreaterThan(t.onCapture.mock.invocationCallOrder[0]);
    expect([...t.timers.values()].map((x) => x.ms)).toEqual([READY_FALLBACK_MS]);
  });

  it("waits for the second animation frame and is sent once", async () => {
    const t = await taken();
    t.runFrame();
    expect(t.sent("overlay_ready")).toBe(0);
    t.runFrame();
    expect(t.sent("overlay_ready")).toBe(1);
    t.runTimers();
    t.runFrame();
    expect(t.sent("overlay_ready")).toBe(1);
  });

  it.each([
    ["before any frame", 0],
    ["after the first frame", 1],
  ])("falls back to the timer %s and is sent once", async (_, framesFirst) => {
    const t = await taken();
    for (let i = 0; i < framesFirst; i++) t.runFrame();
    t.runTimers();
    expect(t.sent("overlay_ready")).toBe(1);
    t.runFrame();
    t.runFrame();
    expect(t.sent("overlay_ready")).toBe(1);
  });

  it("is sent once for a capture replaced before it fired", async () => {
    const t = await taken();
    t.runFrame();
    await taken(t, 1);
    t.runFrame();
    t.runTimers();
    t.runFrame();
    expect(t.takenLoads()).toEqual([1, 2]);
    expect(t.sent("overlay_ready")).toBe(1);
  });

  it.each([
    ["the capture ends", (t: ReturnType<typeof setup>) => t.loader.end()],
    ["a new load starts", (t: ReturnType<typeof setup>) => void t.loader.load("start")],
  ])("is not sent when %s before it fired", async (_, interrupt) => {
    const t = await taken();
    t.runFrame();
    interrupt(t);
    t.runFrame();
    t.runFrame();
    t.runTimers();
    expect(t.sent("overlay_ready")).toBe(0);
  });
});

describe("command answer shapes", () => {
  it.each([
    ["not an array", { x: 0, y: 0, w: 1, h: 1 }],
    ["a missing field", [{ x: 0, y: 0, w: 1 }]],
    ["a text coordinate", [{ x: "0", y: 0, w: 1, h: 1 }]],
    ["a null entry", [null]],
  ])("refuses a window list with %s", (_, value) => {
    expect(() => parseWindows(value)).toThrow();
  });

  it.each([
    ["an infinite size", { x: 0, y: 0, w: Infinity, h: 1 }],
    ["a number", 3],
  ])("refuses a preselection with %s", (_, value) => {
    expect(() => parsePreselect(value)).toThrow();
  });
});
