// The capture loader over this page's own commands, frames and timers.
import { decodeRawCapture, invoke } from "../shared/ipc";
import { CaptureLoader, type CaptureRecord } from "./capture_loader";

/** `onCapture` must draw the record before returning; `onDrop` removes everything of the previous one. */
export function windowCaptureLoader(onCapture: (record: CaptureRecord) => void, onDrop: () => void): CaptureLoader {
  return new CaptureLoader({
    invoke: (name, args) => invoke(name, args),
    decode: decodeRawCapture,
    requestFrame: (cb) => window.requestAnimationFrame(cb),
    cancelFrame: (id) => window.cancelAnimationFrame(id),
    setTimer: (cb, ms) => window.setTimeout(cb, ms),
    clearTimer: (id) => window.clearTimeout(id as number),
    onCapture,
    onDrop,
  });
}
