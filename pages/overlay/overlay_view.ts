// The overlay window: draws the current capture's scenes and routes input to the editing state.
import { decodeRawCapture, emit, focusSelf, invoke, invokeBinary, listen, windowLabel } from "../shared/ipc";
import { DARK_QUERY, font, palette, type Palette } from "../shared/look";
import { doubleClick, handleOverlayKey, middleClick, rightClick, wheel } from "./actions/key_map";
import type { AnnotationPointerInput } from "./annotate/controller";
import { INITIAL_CUSTOM, strokeWidth, type Annotation } from "./annotate/model";
import { pickerShown } from "./annotate/options_panel";
import { AnnotationLayer } from "./annotation_layer";
import { CaptureLoader, type CaptureRecord } from "./capture_loader";
import { EditingState, type EditingPorts } from "./editing_state";
import type { Size } from "./geometry";
import { MAGNIFIER_SIZE, PICTURE, RADIUS, ZOOM, magnifierScene, type MagnifierScene } from "./magnifier";
import { findRule, keyInput, pixelKeyReleaseRules, type KeyRule } from "./overlay_keys";
import { dispatchPointer, type PointerKind } from "./pointer_dispatch";
import { pointerShape } from "./pointer_shape";
import { EffectCache, NO_SURFACE, encodePng, exportRegion, paintSelectionIndicator } from "./render/paint";
import { HANDLE_SIZE, PILL_HEIGHT, PILL_PADDING, baseScene, dimBands, messagePillTop, type BaseScene } from "./scene";
import { TextEditor } from "./text_editor";
import { ToolbarColumn, type ColumnCommands, type ColumnModel } from "./toolbar_column";

const TEXT_SIZE = 13;
const READOUT_TEXT_SIZE = 12;
const PILL_RADIUS = 6;

interface Surface {
  base: HTMLCanvasElement;
  /** A small canvas of its own, so following the pointer never repaints the whole screen. */
  lens: HTMLCanvasElement;
  /** The frozen image at its own size, shown underneath as it is and never redrawn. */
  bitmap: HTMLCanvasElement;
  annotations: AnnotationLayer;
  /** Mosaic and blur copies of this capture, made when first painted. */
  effects: EffectCache;
  column: ToolbarColumn;
  editor: TextEditor | null;
}

function context(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error(NO_SURFACE);
  return ctx;
}

function sizeBacking(canvas: HTMLCanvasElement, view: Size, ratio: number): void {
  const w = Math.round(view.w * ratio);
  const h = Math.round(view.h * ratio);
  if (canvas.width !== w) canvas.width = w;
  if (canvas.height !== h) canvas.height = h;
}

function fillPill(ctx: CanvasRenderingContext2D, x: number, y: number, w: number, h: number): void {
  ctx.beginPath();
  if (typeof ctx.roundRect === "function") ctx.roundRect(x, y, w, h, PILL_RADIUS);
  else ctx.rect(x, y, w, h);
  ctx.fill();
}

function drawPill(ctx: CanvasRenderingContext2D, look: Palette, text: string, left: number, top: number): void {
  const width = ctx.measureText(text).width + 2 * PILL_PADDING;
  ctx.fillStyle = look.background;
  fillPill(ctx, left, top, width, PILL_HEIGHT);
  ctx.fillStyle = look.foreground;
  ctx.fillText(text, left + PILL_PADDING, top + PILL_HEIGHT / 2);
}

function drawBase(surface: Surface, scene: BaseScene, indicator: Annotation | null, scale: number, look: Palette): void {
  const { view, ratio } = scene;
  const canvas = surface.base;
  sizeBacking(canvas, view, ratio);
  const ctx = context(canvas);
  // The image lies in its own layer below: copying a 4K picture on every redraw cost ~100 ms.
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);

  const s = scene.selected?.rect ?? null;
  ctx.fillStyle = look.scrim;
  for (const band of dimBands(s, view)) ctx.fillRect(band.x, band.y, band.w, band.h);

  if (scene.selected) {
    const r = scene.selected.rect;
    ctx.strokeStyle = look.primary;
    ctx.lineWidth = scene.selected.line;
    ctx.strokeRect(r.x + 0.5, r.y + 0.5, r.w - 1, r.h - 1);
  }
  if (indicator) paintSelectionIndicator(ctx, indicator, scale, look);

  const half = HANDLE_SIZE / 2;
  ctx.lineWidth = 1;
  for (const h of scene.handles) {
    ctx.fillStyle = look.background;
    ctx.fillRect(h.x - half, h.y - half, HANDLE_SIZE, HANDLE_SIZE);
    ctx.strokeStyle = look.primary;
    ctx.strokeRect(h.x - half + 0.5, h.y - half + 0.5, HANDLE_SIZE - 1, HANDLE_SIZE - 1);
  }

  ctx.font = font(TEXT_SIZE);
  ctx.textBaseline = "middle";
  ctx.textAlign = "left";
  if (scene.sizeLabel) drawPill(ctx, look, scene.sizeLabel.text, scene.sizeLabel.left, scene.sizeLabel.top);
  if (scene.message) {
    const width = ctx.measureText(scene.message).width + 2 * PILL_PADDING;
    drawPill(ctx, look, scene.message, (view.w - width) / 2, messagePillTop(view));
  }
}

function drawLens(surface: Surface, lens: MagnifierScene | null, ratio: number, look: Palette): void {
  const canvas = surface.lens;
  if (!lens) {
    canvas.style.display = "none";
    return;
  }
  const { w, h } = MAGNIFIER_SIZE;
  sizeBacking(canvas, MAGNIFIER_SIZE, ratio);
  canvas.style.width = `${w}px`;
  canvas.style.height = `${h}px`;
  canvas.style.transform = `translate(${lens.left}px, ${lens.top}px)`;
  canvas.style.display = "block";

  const ctx = context(canvas);
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  ctx.fillStyle = look.background;
  ctx.fillRect(0, 0, w, h);
  const cells = lens.cells;
  if (cells) {
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(surface.bitmap, cells.sx, cells.sy, cells.sw, cells.sh,
      ZOOM * cells.ox, ZOOM * cells.oy, ZOOM * cells.sw, ZOOM * cells.sh);
  }
  const centre = RADIUS * ZOOM;
  ctx.fillStyle = look.scrim;
  ctx.fillRect(0, centre, PICTURE, ZOOM);
  ctx.fillRect(centre, 0, ZOOM, PICTURE);
  ctx.strokeStyle = look.primary;
  ctx.lineWidth = 1;
  ctx.strokeRect(centre + 0.5, centre + 0.5, ZOOM - 1, ZOOM - 1);
  ctx.strokeRect(0.5, 0.5, w - 1, h - 1);

  ctx.font = font(READOUT_TEXT_SIZE);
  ctx.textBaseline = "middle";
  ctx.textAlign = "left";
  ctx.fillStyle = look.foreground;
  ctx.fillText(lens.coords, 8, PICTURE + 12);
  if (lens.colour) {
    const { r, g, b } = lens.colour;
    ctx.fillStyle = `rgb(${r}, ${g}, ${b})`;
    ctx.fillRect(8, PICTURE + 23, 10, 10);
    ctx.fillStyle = look.foreground;
    ctx.fillText(lens.colourText, 24, PICTURE + 28);
  }
}

function frozenBitmap(record: CaptureRecord): HTMLCanvasElement {
  const { width, height, rgba } = record.image;
  const bitmap = document.createElement("canvas");
  bitmap.className = "overlay-image";
  bitmap.width = width;
  bitmap.height = height;
  context(bitmap).putImageData(new ImageData(rgba as Uint8ClampedArray<ArrayBuffer>, width, height), 0, 0);
  return bitmap;
}

let measurer: CanvasRenderingContext2D | null = null;

/** Advance width in the pages' font, for the size of a committed text. */
function measureLine(line: string, size: number): number {
  measurer ??= document.createElement("canvas").getContext("2d");
  if (!measurer) return size * [...line].length;
  measurer.font = font(size);
  return measurer.measureText(line).width;
}

function runKeyRules<C>(rules: readonly KeyRule<C>[], e: KeyboardEvent, ctx: C): void {
  const input = keyInput(e);
  const rule = findRule(rules, input, ctx);
  if (!rule) return;
  if (rule.suppress) e.preventDefault();
  rule.run(ctx, input);
}

export function mount(root: HTMLElement): () => void {
  root.replaceChildren();
  root.className = "overlay";

  // What the canvas shows as text, for screen readers (and for tests that cannot read pixels).
  const status = document.createElement("div");
  status.className = "visually-hidden";
  status.setAttribute("role", "status");
  status.setAttribute("aria-live", "polite");
  const sizeStatus = status.appendChild(document.createElement("span"));
  sizeStatus.dataset.part = "size";
  const messageStatus = status.appendChild(document.createElement("span"));
  messageStatus.dataset.part = "message";
  root.append(status);
  const announce = (scene: BaseScene | null) => {
    sizeStatus.textContent = scene?.sizeLabel?.text ?? "";
    messageStatus.textContent = scene?.message ?? "";
  };

  const darkQuery = typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
  let surface: Surface | null = null;
  let state: EditingState | null = null;
  let drawnBase = "";
  let drawnLens = "";
  let frame: number | null = null;

  const ratio = () => window.devicePixelRatio || 1;
  const viewSize = (record: CaptureRecord): Size => {
    const base = surface?.base;
    // A window not laid out yet still covers its monitor, which is the image.
    return {
      w: base?.clientWidth || window.innerWidth || record.image.width / ratio(),
      h: base?.clientHeight || window.innerHeight || record.image.height / ratio(),
    };
  };

  const render = (force: boolean) => {
    if (!surface || !state) return;
    const view = viewSize(state.record);
    const dark = darkQuery?.matches ?? false;
    const look = palette(dark);
    const sel = state.selection;
    const notes = state.annotations;
    surface.annotations.show(sel.box, sel.scale, ratio(), state.shownShapes(), notes.draft, surface.effects);
    const scene = baseScene(sel, state.message, view, ratio(), dark);
    const indicator = state.indicated();
    const baseKey = JSON.stringify([scene, indicator]);
    if (force || baseKey !== drawnBase) {
      drawBase(surface, scene, indicator, sel.scale, look);
      announce(scene);
      drawnBase = baseKey;
    }
    syncEditor(surface, state);
    surface.column.update(columnModel(state, view));
    const pointer = state.selection.pointer;
    const lens = pointer && state.magnifierShown() ? magnifierScene(pointer, view, state.record.image, state.mode) : null;
    const lensKey = JSON.stringify([lens, ratio(), dark]);
    if (force || lensKey !== drawnLens) {
      drawLens(surface, lens, ratio(), look);
      drawnLens = lensKey;
    }
  };

  const requestDraw = () => {
    if (frame !== null || !surface) return;
    frame = window.requestAnimationFrame(() => {
      frame = null;
      render(false);
    });
  };

  const columnModel = (current: EditingState, view: Size): ColumnModel => {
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
  };

  /** The controller decides whether a text is being typed; the page only keeps the box in step. */
  const syncEditor = (target: Surface, current: EditingState) => {
    const open = current.annotations.text;
    if (open === null) {
      target.editor?.remove();
      target.editor = null;
      return;
    }
    if (target.editor) return;
    const notes = current.annotations;
    target.editor = new TextEditor(root, {
      at: open.view,
      color: notes.color,
      size: notes.textViewSize,
      commit: (text) => {
        notes.commitText(text);
        afterInput();
      },
      cancel: () => {
        notes.cancelText();
        afterInput();
      },
    });
    target.editor.focus();
  };

  // A mosaic or blur copy takes a noticeable while at 4K: make it once the tool and width are chosen,
  // so the stroke's first frame does not pay for it.
  let preparedEffect = "";
  const prepareEffect = (target: Surface, current: EditingState) => {
    const tool = current.annotations.tool;
    if ((tool !== "mosaic" && tool !== "blur") || current.selection.box === null) return;
    const width = strokeWidth(tool, current.annotations.widthIndex, current.annotations.scale);
    const key = `${tool} ${width}`;
    if (key === preparedEffect) return;
    preparedEffect = key;
    window.setTimeout(() => {
      if (surface === target) target.effects[tool](width);
    }, 0);
  };

  const afterInput = () => {
    if (!surface || !state) return;
    prepareEffect(surface, state);
    const s = state.selection;
    const shape = pointerShape({ phase: s.phase, tool: state.annotations.tool, annotationHandle: state.selector.cursor, handle: s.cursor });
    if (surface.base.style.cursor !== shape) surface.base.style.cursor = shape;
    requestDraw();
  };

  const ports: EditingPorts = {
    announceActive: () => {
      emit("capture:active", windowLabel()).catch((err) => console.error("capture:active를 보내지 못했습니다:", err));
    },
    copyText: (text) => invoke("copy_text", { text }),
    moveCursor: (x, y) => invoke("move_cursor", { x, y }),
    changed: requestDraw,
    commands: { invoke, invokeBinary },
    composePng: async (box, records) => {
      if (!surface) throw new Error(NO_SURFACE);
      return encodePng(exportRegion(surface.bitmap, records, box, { sources: surface.effects }));
    },
    measureLine,
  };

  const columnCommands: ColumnCommands = {
    chooseGroup: (tools) => state?.chooseGroup(tools),
    action: (action) => state?.toolbarAction(action),
    chooseTool: (tool) => state?.annotations.setTool(tool),
    setFill: (fill) => {
      if (state && state.annotations.fill !== fill) state.annotations.toggleFill();
    },
    setWidth: (index) => state?.annotations.setWidthIndex(index),
    setInk: (ink) => state?.annotations.setInk(ink),
    customSwatch: () => state?.customSwatch(),
    custom: () => state?.annotations.custom ?? INITIAL_CUSTOM,
    setCustom: (custom) => state?.annotations.setCustom(custom),
    // A press on the column ends typing first, so the text is part of what the button does.
    pressed: () => surface?.editor?.element.blur(),
    changed: () => afterInput(),
  };

  const drop = () => {
    if (frame !== null) window.cancelAnimationFrame(frame);
    frame = null;
    state = null;
    drawnBase = "";
    drawnLens = "";
    preparedEffect = "";
    announce(null);
    if (!surface) return;
    surface.editor?.remove();
    surface.column.element.remove();
    surface.annotations.remove();
    surface.effects.dispose();
    surface.base.remove();
    surface.lens.remove();
    surface.bitmap.remove();
    surface.bitmap.width = 0;
    surface.bitmap.height = 0;
    surface = null;
  };

  const take = (record: CaptureRecord) => {
    drop();
    const base = document.createElement("canvas");
    base.className = "overlay-surface";
    const lens = document.createElement("canvas");
    lens.className = "overlay-magnifier";
    lens.style.display = "none";
    const bitmap = frozenBitmap(record);
    const annotations = new AnnotationLayer();
    const column = new ToolbarColumn(root, columnCommands);
    surface = { base, lens, bitmap, annotations, effects: new EffectCache(bitmap), column, editor: null };
    // Drawings lie over the image and under the dimming, outlines and labels; the controls on top.
    root.insertBefore(bitmap, column.element);
    root.insertBefore(annotations.finished, column.element);
    root.insertBefore(annotations.draft, column.element);
    root.insertBefore(base, column.element);
    root.insertBefore(lens, column.element);
    state = new EditingState(record, record.image.width / viewSize(record).w, ports);
    // Drawn before returning: the ready signal must follow a complete frame.
    render(true);
    afterInput();
  };

  const loader = new CaptureLoader({
    invoke: (name, args) => invoke(name, args),
    decode: decodeRawCapture,
    requestFrame: (cb) => window.requestAnimationFrame(cb),
    cancelFrame: (id) => window.cancelAnimationFrame(id),
    setTimer: (cb, ms) => window.setTimeout(cb, ms),
    clearTimer: (id) => window.clearTimeout(id as number),
    onCapture: take,
    onDrop: drop,
  });

  const pointerInput = (e: PointerEvent, current: EditingState): AnnotationPointerInput => {
    const view = { x: e.clientX, y: e.clientY };
    return { view, image: current.imagePoint(view), button: e.button, shift: e.shiftKey };
  };
  let middlePressed = false;
  let pressOpenedEditor = false;
  const onPointer = (kind: PointerKind) => (e: PointerEvent) => {
    if (!state || !surface) return;
    // A drag keeps reporting moves and its release outside the surface.
    if (kind === "press" && e.button === 0) surface.base.setPointerCapture(e.pointerId);
    const hadEditor = state.annotations.text !== null;
    dispatchPointer(state.pointerHandlers, kind, pointerInput(e, state));
    if (kind === "press") pressOpenedEditor = !hadEditor && state.annotations.text !== null;
    if (e.button === 1 && kind === "press") middlePressed = true;
    if (e.button === 1 && kind === "release" && middlePressed) {
      middlePressed = false;
      middleClick(state);
    }
    afterInput();
  };
  // The press that opened a text box must not hand the focus straight back to the page.
  const onMouseDown = (e: MouseEvent) => {
    if (pressOpenedEditor) e.preventDefault();
    pressOpenedEditor = false;
  };
  const onDoubleClick = () => {
    if (!state) return;
    doubleClick(state);
    afterInput();
  };
  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    if (!state) return;
    rightClick(state);
    afterInput();
  };
  const onWheel = (e: WheelEvent) => {
    if (!state) return;
    if (wheel(state, e.deltaY)) e.preventDefault();
    afterInput();
  };
  const onPress = onPointer("press");
  const onMove = onPointer("move");
  const onRelease = onPointer("release");
  // A cancelled pointer ends the drag as if the primary button came up where it was.
  const onCancel = (e: PointerEvent) => {
    if (!state) return;
    dispatchPointer(state.pointerHandlers, "release", { ...pointerInput(e, state), button: 0 });
    afterInput();
  };
  // The engine reports a leave when a pointer capture ends, then an over at the same place: over restores the pointer.
  const onOver = onMove;
  // The keyboard follows the pointer to the overlay it enters.
  const onEnter = () => {
    if (state) focusSelf().catch(() => undefined);
  };
  const onLeave = () => {
    state?.selection.leave();
    afterInput();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (!state) return;
    const gate = { composing: e.isComposing, textEditorOpen: surface?.editor != null };
    if (handleOverlayKey(keyInput(e), gate, state, state).suppress) e.preventDefault();
    afterInput();
  };
  const onKeyUp = (e: KeyboardEvent) => {
    if (!state) return;
    runKeyRules(pixelKeyReleaseRules, e, state);
    afterInput();
  };
  const onBlur = () => {
    state?.releaseKeys();
    afterInput();
  };
  const onFailure = () => loader.cancelCapture();
  // Resizing clears the backing store and changes the factor between the two spaces.
  const onResize = () => {
    if (!state) return;
    state.selection.scale = state.record.image.width / viewSize(state.record).w;
    try {
      render(true);
    } catch (err) {
      console.error("화면을 다시 그리지 못했습니다:", err);
      loader.cancelCapture();
    }
  };

  // One table, so mounting and unmounting can never disagree.
  const bindings: [EventTarget, string, (e: never) => void][] = [
    [root, "pointerdown", onPress],
    [root, "pointermove", onMove],
    [root, "pointerup", onRelease],
    [root, "pointercancel", onCancel],
    [root, "pointerleave", onLeave],
    [root, "pointerover", onOver],
    [root, "pointerenter", onEnter],
    [root, "mousedown", onMouseDown],
    [root, "dblclick", onDoubleClick],
    [root, "contextmenu", onContextMenu],
    [root, "wheel", onWheel],
    [window, "keydown", onKeyDown],
    [window, "keyup", onKeyUp],
    [window, "blur", onBlur],
    [window, "error", onFailure],
    [window, "unhandledrejection", onFailure],
    [window, "resize", onResize],
  ];
  if (darkQuery) bindings.push([darkQuery, "change", requestDraw]);
  for (const [target, type, handler] of bindings) target.addEventListener(type, handler as EventListener);
  const unlisten = [
    listen("capture:start", () => void loader.load("start")),
    listen("capture:end", () => loader.end()),
    listen("capture:active", (label) => {
      if (!state || label === windowLabel()) return;
      state.resetToDetect();
      afterInput();
    }),
  ];
  void loader.load("open");

  return () => {
    for (const stop of unlisten) stop();
    for (const [target, type, handler] of bindings) target.removeEventListener(type, handler as EventListener);
    loader.end();
  };
}
