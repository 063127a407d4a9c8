import { decodeRawCapture, invoke, listen } from "../shared/ipc";
import { CaptureLoader, type CaptureRecord } from "./capture_loader";

/** What the page shows for the current capture; later editing state hangs off this. */
export interface FrozenView {
  record: CaptureRecord;
  /** Image pixels per view (CSS) pixel. */
  scale: number;
}

export function mount(root: HTMLElement): () => void {
  root.replaceChildren();
  root.className = "overlay";

  let canvas: HTMLCanvasElement | null = null;
  let frozen: FrozenView | null = null;

  const ensureCanvas = (): HTMLCanvasElement => {
    if (canvas) return canvas;
    canvas = document.createElement("canvas");
    canvas.style.display = "block";
    canvas.style.width = "100%";
    canvas.style.height = "100%";
    root.appendChild(canvas);
    return canvas;
  };

  const draw = (record: CaptureRecord): FrozenView => {
    const target = ensureCanvas();
    const { width, height, rgba } = record.image;
    const ratio = window.devicePixelRatio || 1;
    // A window not laid out yet still covers its monitor, which is the image.
    const viewWidth = target.clientWidth || window.innerWidth || width / ratio;
    const viewHeight = target.clientHeight || window.innerHeight || height / ratio;
    const backWidth = Math.round(viewWidth * ratio);
    const backHeight = Math.round(viewHeight * ratio);
    if (target.width !== backWidth) target.width = backWidth;
    if (target.height !== backHeight) target.height = backHeight;

    const ctx = target.getContext("2d");
    if (!ctx) throw new Error("캔버스를 만들 수 없습니다");
    const pixels = new ImageData(rgba as Uint8ClampedArray<ArrayBuffer>, width, height);
    if (backWidth === width && backHeight === height) {
      ctx.putImageData(pixels, 0, 0);
    } else {
      // A same-size staging canvas keeps the scaled draw synchronous.
      const staging = document.createElement("canvas");
      staging.width = width;
      staging.height = height;
      const sctx = staging.getContext("2d");
      if (!sctx) throw new Error("캔버스를 만들 수 없습니다");
      sctx.putImageData(pixels, 0, 0);
      ctx.clearRect(0, 0, backWidth, backHeight);
      ctx.drawImage(staging, 0, 0, backWidth, backHeight);
      staging.width = 0;
      staging.height = 0;
    }
    return { record, scale: width / viewWidth };
  };

  const drop = () => {
    frozen = null;
    canvas?.remove();
    canvas = null;
  };

  const loader = new CaptureLoader({
    invoke: (name, args) => invoke(name, args),
    decode: decodeRawCapture,
    requestFrame: (cb) => window.requestAnimationFrame(cb),
    cancelFrame: (id) => window.cancelAnimationFrame(id),
    setTimer: (cb, ms) => window.setTimeout(cb, ms),
    clearTimer: (id) => window.clearTimeout(id as number),
    onCapture: (record) => {
      frozen = draw(record);
    },
    onDrop: drop,
  });

  const onKey = (event: KeyboardEvent) => {
    if (event.key !== "Escape") return;
    event.preventDefault();
    loader.cancelCapture();
  };
  const onFailure = () => loader.cancelCapture();
  // The window may be resized after the capture was drawn; resizing also clears the backing store.
  const onResize = () => {
    if (!frozen) return;
    try {
      frozen = draw(frozen.record);
    } catch (err) {
      console.error("화면을 다시 그리지 못했습니다:", err);
      loader.cancelCapture();
    }
  };

  window.addEventListener("keydown", onKey);
  window.addEventListener("error", onFailure);
  window.addEventListener("unhandledrejection", onFailure);
  window.addEventListener("resize", onResize);
  const unlisten = [
    listen("capture:start", () => void loader.load("start")),
    listen("capture:end", () => loader.end()),
  ];
  void loader.load("open");

  return () => {
    for (const stop of unlisten) stop();
    window.removeEventListener("keydown", onKey);
    window.removeEventListener("error", onFailure);
    window.removeEventListener("unhandledrejection", onFailure);
    window.removeEventListener("resize", onResize);
    loader.end();
  };
}
