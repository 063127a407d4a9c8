// The overlay window: routes the page's events and the core's to the loaded capture on screen.
import { emit, focusSelf, invoke, invokeBinary, listen, windowLabel } from "../shared/ipc";
import { keyInput, runKeyRules } from "../shared/key_rules";
import { doubleClick, handleOverlayKey, middleClick, rightClick, wheel } from "./actions/command_bindings";
import type { AnnotationPointerInput } from "./annotate/controller";
import type { EditingState } from "./editing_state";
import { OverlayScreen } from "./overlay_screen";
import { pixelKeyReleaseRules } from "./pixel_keys";
import { dispatchPointer, pendingPress, type PointerKind } from "./pointer_dispatch";
import { StatusLine } from "./status_line";
import { measureLine } from "./text_editor";
import { windowCaptureLoader } from "./window_capture_loader";

export function mount(root: HTMLElement): () => void {
  root.replaceChildren();
  root.className = "overlay";

  const screen = new OverlayScreen(root, new StatusLine(root), {
    announceActive: () => {
      emit("capture:active", windowLabel()).catch((err) => console.error("capture:active를 보내지 못했습니다:", err));
    },
    copyText: (text) => invoke("copy_text", { text }),
    moveCursor: (x, y) => invoke("move_cursor", { x, y }),
    commands: { invoke, invokeBinary },
    measureLine,
  });
  const loader = windowCaptureLoader(
    (record) => screen.take(record),
    () => screen.drop(),
  );
  const afterInput = () => screen.afterInput();

  const pointerInput = (e: PointerEvent, current: EditingState): AnnotationPointerInput => {
    const view = { x: e.clientX, y: e.clientY };
    return { view, image: current.imagePoint(view), button: e.button, shift: e.shiftKey };
  };
  let middlePressed = false;
  let pressOpenedEditor = false;
  const onPointer = (kind: PointerKind) => (e: PointerEvent) => {
    const state = screen.state;
    if (!state) return;
    // A drag keeps reporting moves and its release outside the surface.
    if (kind === "press" && e.button === 0) screen.pointerTarget?.setPointerCapture(e.pointerId);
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
    if (!screen.state) return;
    doubleClick(screen.state);
    afterInput();
  };
  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    if (!screen.state) return;
    rightClick(screen.state);
    afterInput();
  };
  const onWheel = (e: WheelEvent) => {
    if (!screen.state) return;
    if (wheel(screen.state, e.deltaY)) e.preventDefault();
    afterInput();
  };
  const onPress = onPointer("press");
  const onMove = onPointer("move");
  const onRelease = onPointer("release");
  // A cancelled pointer ends the drag as if the primary button came up where it was.
  const onCancel = (e: PointerEvent) => {
    const state = screen.state;
    if (!state) return;
    dispatchPointer(state.pointerHandlers, "release", { ...pointerInput(e, state), button: 0 });
    afterInput();
  };
  // The engine reports a leave when a pointer capture ends, then an over at the same place: over restores the pointer.
  const onOver = onMove;
  // The keyboard follows the pointer to the overlay it enters.
  const onEnter = () => {
    if (screen.state) focusSelf().catch(() => undefined);
  };
  const onLeave = () => {
    screen.state?.selection.leave();
    afterInput();
  };

  const onKeyDown = (e: KeyboardEvent) => {
    const state = screen.state;
    if (!state) return;
    const gate = { composing: e.isComposing, textEditorOpen: screen.textEditorOpen };
    if (handleOverlayKey(keyInput(e), gate, state, state).suppress) e.preventDefault();
    afterInput();
  };
  const onKeyUp = (e: KeyboardEvent) => {
    const state = screen.state;
    if (!state) return;
    if (runKeyRules(pixelKeyReleaseRules, keyInput(e), state)?.suppress) e.preventDefault();
    afterInput();
  };
  const onBlur = () => {
    screen.state?.releaseKeys();
    afterInput();
  };
  const onFailure = () => loader.cancelCapture();
  const onResize = () => {
    try {
      screen.resize();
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
  if (screen.darkQuery) bindings.push([screen.darkQuery, "change", screen.requestDraw]);
  for (const [target, type, handler] of bindings) target.addEventListener(type, handler as EventListener);
  const unlisten = [
    listen("capture:start", () => void loader.load("start")),
    listen("capture:end", () => loader.end()),
    // A press on the frozen screen before this page was shown begins the gesture it would have begun here.
    listen("capture:press", (payload) => {
      const state = screen.state;
      const press = pendingPress(payload, windowLabel());
      if (!state || !press) return;
      const scale = state.selection.scale;
      const input = { view: { x: press.image.x / scale, y: press.image.y / scale }, image: press.image, shift: false };
      dispatchPointer(state.pointerHandlers, "press", { ...input, button: 0 });
      if (press.released) dispatchPointer(state.pointerHandlers, "release", { ...input, button: 0 });
      afterInput();
    }),
    listen("capture:active", (label) => {
      if (!screen.state || label === windowLabel()) return;
      screen.state.resetToDetect();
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
