// Loads the frozen screen for one overlay window and tells the core when it is painted.
import type { RawCapture } from "../shared/ipc";
import type { Rect } from "./geometry";

export type { Rect } from "./geometry";

export interface CaptureRecord {
  image: RawCapture;
  windows: Rect[];
  preselect: Rect | null;
  load: number;
}

/** "open": the page just opened, no capture may exist yet; "start": the core announced a capture. */
export type LoadReason = "open" | "start";

export const READY_FALLBACK_MS = 1000;
export const BAD_WINDOW_LIST = "창 목록 형식이 잘못되었습니다";
export const BAD_PRESELECT = "미리 선택 영역 형식이 잘못되었습니다";

export interface CaptureLoaderDeps {
  invoke: (name: string, args?: Record<string, unknown>) => Promise<unknown>;
  decode: (buf: ArrayBuffer) => RawCapture;
  requestFrame: (cb: () => void) => number;
  cancelFrame: (id: number) => void;
  setTimer: (cb: () => void, ms: number) => unknown;
  clearTimer: (id: unknown) => void;
  /** Must draw the record before returning, so the ready signal follows the drawing. */
  onCapture: (record: CaptureRecord) => void;
  /** Must remove everything drawn for the previous capture. */
  onDrop: () => void;
  log?: (message: string, err: unknown) => void;
}

interface PendingReady {
  frame: number | null;
  timer: unknown;
}

function isRect(value: unknown): value is Rect {
  if (typeof value !== "object" || value === null) return false;
  const r = value as Record<string, unknown>;
  return [r.x, r.y, r.w, r.h].every((n) => typeof n === "number" && Number.isFinite(n));
}

export function parseWindows(value: unknown): Rect[] {
  if (!Array.isArray(value) || !value.every(isRect)) throw new Error(BAD_WINDOW_LIST);
  return value.map(({ x, y, w, h }) => ({ x, y, w, h }));
}

export function parsePreselect(value: unknown): Rect | null {
  if (value === null || value === undefined) return null;
  if (!isRect(value)) throw new Error(BAD_PRESELECT);
  const { x, y, w, h } = value;
  return { x, y, w, h };
}

export class CaptureLoader {
  private counter = 0;
  private ready: PendingReady | null = null;
  private readonly log: (message: string, err: unknown) => void;

  constructor(private readonly deps: CaptureLoaderDeps) {
    this.log = deps.log ?? ((message, err) => console.error(message, err));
  }

  /** Number of the newest load or invalidation; older loads are stale. */
  get current(): number {
    return this.counter;
  }

  /** Resolves when the load has been taken in, dropped as stale, or handled as a failure; never rejects. */
  async load(reason: LoadReason): Promise<void> {
    this.counter += 1;
    const number = this.counter;
    // The frame on screen no longer is the one the core waits for.
    this.cancelReady();

    let record: CaptureRecord;
    try {
      const [raw, windows, preselect] = await Promise.all([
        this.deps.invoke("get_capture"),
        this.deps.invoke("get_windows"),
        this.deps.invoke("get_preselect"),
      ]);
      if (number !== this.counter) return;
      record = {
        image: this.deps.decode(raw as ArrayBuffer),
        windows: parseWindows(windows),
        preselect: parsePreselect(preselect),
        load: number,
      };
    } catch (err) {
      this.failed(reason, number, err);
      return;
    }

    try {
      this.deps.onCapture(record);
    } catch (err) {
      // A half-drawn frame must not stay on screen.
      this.deps.onDrop();
      this.failed(reason, number, err);
      return;
    }
    this.scheduleReady();
  }

  /** capture:end — stale every pending load and draw nothing. */
  end(): void {
    this.counter += 1;
    this.cancelReady();
    this.deps.onDrop();
  }

  /** Ends the session in the core; its own failure is only logged so it cannot loop through error handlers. */
  cancelCapture(): void {
    this.send("cancel_capture");
  }

  private failed(reason: LoadReason, number: number, err: unknown): void {
    // Before any capture exists the open load fails by design.
    if (reason === "open" || number !== this.counter) return;
    this.log("화면을 불러오지 못했습니다:", err);
    this.cancelCapture();
  }

  private scheduleReady(): void {
    const pending: PendingReady = { frame: null, timer: null };
    this.ready = pending;
    const fire = () => {
      if (this.ready !== pending) return;
      this.cancelReady();
      this.send("overlay_ready");
    };
    // The first callback runs before the frame holding the drawing is painted, the second after it.
    pending.frame = this.deps.requestFrame(() => {
      if (this.ready !== pending) return;
      pending.frame = this.deps.requestFrame(fire);
    });
    pending.timer = this.deps.setTimer(fire, READY_FALLBACK_MS);
  }

  private cancelReady(): void {
    const pending = this.ready;
    if (!pending) return;
    this.ready = null;
    if (pending.frame !== null) this.deps.cancelFrame(pending.frame);
    this.deps.clearTimer(pending.timer);
  }

  private send(name: string): void {
    let result: Promise<unknown>;
    try {
      result = this.deps.invoke(name);
    } catch (err) {
      this.log(`"${name}" 명령을 보내지 못했습니다:`, err);
      return;
    }
    result.catch((err) => this.log(`"${name}" 명령이 실패했습니다:`, err));
  }
}
