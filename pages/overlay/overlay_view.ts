// The overlay window: draws the current capture's scenes and routes input to the editing state.
import { decodeRawCapture, emit, focusSelf, invoke, invokeBinary, listen, windowLabel } from "../shared/ipc";
import { DARK_QUERY, font, palette } from "../shared/look";
import { doubleClick, handleOverlayKey, middleClick, rightClick, wheel } from "./actions/command_bindings";
import type { AnnotationPointerInput } from "./annotate/controller";
import { INITIAL_CUSTOM, strokeWidth } from "./annotate/model";
import { pickerShown } from "./annotate/options_panel";
import { CaptureLoader, type CaptureRecord } from "./capture_loader";
import { EditingState, type EditingPorts } from "./editing_state";
import type { Size } from "./geometry";
import { keyInput, runKeyRules } from "../shared/key_rules";
import { magnifierScene } from "./magnifier";
import { pixelKeyReleaseRules } from "./pixel_keys";
import { dispatchPointer, pendingPress, type PointerKind } from "./pointer_dispatch";
import { pointerShape } from "./pointer_shape";
import { NO_SURFACE } from "./render/drawing_surface";
import { exportRegion, frozenPictureBody, pictureBody } from "./render/export_picture";
import { baseScene, type BaseScene } from "./scene";
import { Surface } from "./surface";
import { TextEditor } from "./text_editor";
import type { ColumnCommands, ColumnModel } from "./toolbar_column";

let measurer: CanvasRenderingContext2D | null = null;

function releaseBuffer(buffer: ArrayBufferLike): void {
  const transferable = buffer as ArrayBufferLike & { transfer?: (length: number) => ArrayBuffer };
  if (typeof transferable.transfer === "function" && !(buffer as ArrayBuffer & { detached?: boolean }).detached) transferable.transfer(0);
}

/** Advance width in the pages' font, for the size of a committed text. */
function measureLine(line: string, size: number): number {
  measurer ??= document.createElement("canvas").getContext("2d");
  if (!measurer) return size * [...line].length;
  measurer.font = font(size);
  return measurer.measureText(line).width;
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
  let frame: number | null = null;

  const ratio = () => window.devicePixelRatio || 1;
  const viewSize = (record: CaptureRecord): Size => {
    const base = surface?.base.element;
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
    surface.annotations.show(sel.box, sel.scale, ratio(), state.selector.shapes, notes.draft, surface.effects);
    const scene = baseScene(sel, state.message, view, ratio(), dark);
    const indicator = state.indicated();
    if (surface.base.show(scene, indicator, sel.scale, look, force)) announce(scene);
    syncEditor(surface, state);
    surface.column.update(columnModel(state, view));
    const pointer = state.selection.pointer;
    const lens = pointer && state.magnifierShown() ? magnifierScene(pointer, view, state.record.image, state.mode) : null;
    surface.lens.show(lens, ratio(), look, force);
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

  const prepareEffect = (target: Surface, current: EditingState) => {
    const tool = current.annotations.tool;
    if ((tool !== "mosaic" && tool !== "blur") || current.selection.box === null) return;
    target.prepareEffect(tool, strokeWidth(tool, current.annotations.widthIndex, current.annotations.scale));
  };

  const afterInput = () => {
    if (!surface || !state) return;
    prepareEffect(surface, state);
    const s = state.selection;
    const shape = pointerShape({ phase: s.phase, tool: state.annotations.tool, annotationHandle: state.selector.cursor, handle: s.cursor });
    const style = surface.base.element.style;
    if (style.cursor !== shape) style.cursor = shape;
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
    composePicture: async (box, records, encoding) => {
      if (!surface) throw new Error(NO_SURFACE);
      const frozen = encoding === "rgba" && records.length === 0 ? frozenPictureBody(box, surface.bitmap) : null;
      if (frozen) return frozen;
      return pictureBody(exportRegion(surface.bitmap, records, box, { sources: surface.effects }), encoding);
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
    const frozen = state?.record.image.rgba.buffer;
    state = null;
    announce(null);
    surface?.dispose();
    surface = null;
    // Tens of megabytes at 4K: detached now, not whenever the collector next runs.
    if (frozen) releaseBuffer(frozen);
  };

  const take = (record: CaptureRecord) => {
    drop();
    surface = new Surface(root, record, columnCommands);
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
    if (kind === "press" && e.button === 0) surface.base.element.setPointerCapture(e.pointerId);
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
    if (runKeyRules(pixelKeyReleaseRules, keyInput(e), state)?.suppress) e.preventDefault();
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
    // A press on the frozen screen before this page was shown begins the gesture it would have begun here.
    listen("capture:press", (payload) => {
      const press = pendingPress(payload, windowLabel());
      if (!state || !press) return;
      const scale = state.selection.scale;
      const input = { view: { x: press.image.x / scale, y: press.image.y / scale }, image: press.image, shift: false };
      dispatchPointer(state.pointerHandlers, "press", { ...input, button: 0 });
      if (press.released) dispatchPointer(state.pointerHandlers, "release", { ...input, button: 0 });
      afterInput();
    }),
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
