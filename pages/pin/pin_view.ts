// The pin window: draws the pinned picture over the whole window and turns input into pin commands.
import { invoke, invokeBinary, setWindowOpacity, toMessage } from "../shared/ipc";
import { keyInput } from "../shared/key_rules";
import { backingSize, context2d, releaseBacking } from "../shared/canvas_backing";
import { encodePng } from "../shared/png_file";
import { pictureTransform, targetSize } from "./picture_transform";
import { pinKeyStep } from "./pin_keys";
import { doubleClickStep, middlePressStep, rightClickStep, wheelStep } from "./pin_mouse";
import type { PinStep } from "./pin_step";
import { INITIAL_VIEW } from "./view_state";

const EDIT_FAILED = "편집을 시작하지 못했습니다: ";
const MIDDLE_BUTTON = 1;
const NO_PICTURE = "고정 이미지가 없습니다";

async function decodePicture(answer: unknown): Promise<ImageBitmap> {
  if (!(answer instanceof ArrayBuffer)) throw new Error(NO_PICTURE);
  // Decoding from a Blob is fine; only request bodies must avoid Blobs.
  return createImageBitmap(new Blob([answer], { type: "image/png" }));
}

export function mount(root: HTMLElement, label?: string): () => void {
  root.replaceChildren();
  root.className = "pin";
  if (label) root.dataset.label = label;

  // The root under the canvas takes the pointer, so the host's window dragging and the clicks both reach it.
  const canvas = root.appendChild(document.createElement("canvas"));
  canvas.className = "pin-surface";

  let view = INITIAL_VIEW;
  let picture: ImageBitmap | null = null;
  let gone = false;

  const clientSize = () => ({
    w: canvas.clientWidth || window.innerWidth,
    h: canvas.clientHeight || window.innerHeight,
  });

  const draw = () => {
    const client = clientSize();
    const ratio = window.devicePixelRatio;
    const backing = backingSize(client, ratio);
    // Setting the size clears the store even when it is unchanged.
    canvas.width = backing.w;
    canvas.height = backing.h;
    if (!picture) return;
    const ctx = context2d(canvas);
    ctx.setTransform(...pictureTransform(client, ratio, view));
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = "high";
    const target = targetSize(client, view);
    ctx.drawImage(picture, -target.w / 2, -target.h / 2, target.w, target.h);
  };

  // The canvas exactly as shown, opacity baked into its pixels: on screen the window carries it.
  const shownPicture = (): HTMLCanvasElement => {
    const shown = document.createElement("canvas");
    shown.width = canvas.width;
    shown.height = canvas.height;
    const ctx = context2d(shown);
    ctx.globalAlpha = view.opacity;
    ctx.drawImage(canvas, 0, 0);
    return shown;
  };
  const startEditing = async () => {
    try {
      const shown = shownPicture();
      const png = await encodePng(shown);
      releaseBacking(shown);
      await invokeBinary("pin_edit", png);
    } catch (err) {
      console.error(EDIT_FAILED + toMessage(err));
    }
  };

  const apply = (step: PinStep | null, event: Event) => {
    if (!step) return;
    if (step.suppress) event.preventDefault();
    if (step.view) {
      const faded = step.view.opacity !== view.opacity;
      view = step.view;
      draw();
      // Translucent pixels in the page would pile up frame on frame; the window fades instead.
      if (faded) setWindowOpacity(view.opacity).catch(() => {});
    }
    // The window simply stays as it is when one of these fails.
    if (step.command) invoke(step.command.name, "args" in step.command ? step.command.args : undefined).catch(() => {});
    if (step.edit) void startEditing();
  };

  const onKey = (e: KeyboardEvent) => apply(pinKeyStep(keyInput(e), view), e);
  const onWheel = (e: WheelEvent) => apply(wheelStep(view, e.deltaY, e.ctrlKey), e);
  const onMouseDown = (e: MouseEvent) => {
    if (e.button !== MIDDLE_BUTTON) return;
    e.preventDefault();
    if (picture) apply(middlePressStep(view, { w: picture.width, h: picture.height }), e);
  };
  // A middle click must not paste or scroll either.
  const onAuxClick = (e: MouseEvent) => {
    if (e.button === MIDDLE_BUTTON) e.preventDefault();
  };
  const onDoubleClick = (e: MouseEvent) => apply(doubleClickStep(e.shiftKey), e);
  const onContextMenu = (e: MouseEvent) => apply(rightClickStep(), e);

  window.addEventListener("keydown", onKey);
  root.addEventListener("wheel", onWheel, { passive: false });
  root.addEventListener("mousedown", onMouseDown);
  root.addEventListener("auxclick", onAuxClick);
  root.addEventListener("dblclick", onDoubleClick);
  root.addEventListener("contextmenu", onContextMenu);
  const resizes = new ResizeObserver(draw);
  resizes.observe(canvas);

  const unmount = () => {
    gone = true;
    window.removeEventListener("keydown", onKey);
    window.removeEventListener("pagehide", unmount);
    root.removeEventListener("wheel", onWheel);
    root.removeEventListener("mousedown", onMouseDown);
    root.removeEventListener("auxclick", onAuxClick);
    root.removeEventListener("dblclick", onDoubleClick);
    root.removeEventListener("contextmenu", onContextMenu);
    resizes.disconnect();
    picture?.close();
    picture = null;
  };
  window.addEventListener("pagehide", unmount);

  if (label) {
    invoke<ArrayBuffer>("get_pin", { label })
      .then(decodePicture)
      .then((bitmap) => {
        if (gone) {
          bitmap.close();
          return;
        }
        picture = bitmap;
        draw();
      })
      // Without its picture the pin stays empty; the core has nothing more to say about it.
      .catch(() => {});
  }
  return unmount;
}
