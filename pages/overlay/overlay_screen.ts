// The loaded capture on screen: its surface and editing state, drawn once per frame after input changed them.
import { DARK_QUERY, palette } from "../shared/look";
import { strokeWidth } from "./annotate/model";
import type { CaptureRecord } from "./capture_loader";
import { EditingState, type EditingPorts } from "./editing_state";
import type { Size } from "./geometry";
import { magnifierScene } from "./magnifier";
import { SurfacePictures } from "./picture_composer";
import { pointerShape } from "./pointer_shape";
import { baseScene } from "./scene";
import type { StatusLine } from "./status_line";
import { Surface } from "./surface";
import { syncTextEditor } from "./text_editor";
import { columnCommands, columnModel } from "./toolbar_model";

/** What the editing state needs of the page besides drawing, which this screen provides. */
export type PagePorts = Omit<EditingPorts, "changed" | "pictures">;

function releaseBuffer(buffer: ArrayBufferLike): void {
  const transferable = buffer as ArrayBufferLike & { transfer?: (length: number) => ArrayBuffer };
  if (typeof transferable.transfer === "function" && !(buffer as ArrayBuffer & { detached?: boolean }).detached) transferable.transfer(0);
}

const ratio = () => window.devicePixelRatio || 1;

export class OverlayScreen {
  readonly darkQuery = typeof window.matchMedia === "function" ? window.matchMedia(DARK_QUERY) : null;
  private surface: Surface | null = null;
  private current: EditingState | null = null;
  private frame: number | null = null;
  // A press on the column ends typing first, so the text is part of what the button does.
  private readonly commands = columnCommands(() => this.current, {
    pressed: () => this.surface?.editor?.element.blur(),
    changed: () => this.afterInput(),
  });

  constructor(
    private readonly root: HTMLElement,
    private readonly status: StatusLine,
    private readonly ports: PagePorts,
  ) {}

  /** The loaded capture's editing state; null between captures. */
  get state(): EditingState | null {
    return this.current;
  }

  get textEditorOpen(): boolean {
    return this.surface?.editor != null;
  }

  /** The element that takes the pointer, for capturing a drag; null between captures. */
  get pointerTarget(): HTMLElement | null {
    return this.surface?.base.element ?? null;
  }

  take(record: CaptureRecord): void {
    this.drop();
    const surface = new Surface(this.root, record, this.commands);
    this.surface = surface;
    const ports = { ...this.ports, changed: () => this.requestDraw(), pictures: new SurfacePictures(surface) };
    this.current = new EditingState(record, record.image.width / this.viewSize(record).w, ports);
    // Drawn before returning: the ready signal must follow a complete frame.
    this.render(true);
    this.afterInput();
  }

  drop(): void {
    if (this.frame !== null) window.cancelAnimationFrame(this.frame);
    this.frame = null;
    const frozen = this.current?.record.image.rgba.buffer;
    this.current = null;
    this.status.announce(null);
    this.surface?.dispose();
    this.surface = null;
    // Tens of megabytes at 4K: detached now, not whenever the collector next runs.
    if (frozen) releaseBuffer(frozen);
  }

  /** Resizing clears the backing store and changes the factor between the two spaces. */
  resize(): void {
    const state = this.current;
    if (!state) return;
    state.selection.scale = state.record.image.width / this.viewSize(state.record).w;
    this.render(true);
  }

  readonly requestDraw = (): void => {
    if (this.frame !== null || !this.surface) return;
    this.frame = window.requestAnimationFrame(() => {
      this.frame = null;
      this.render(false);
    });
  };

  /** The pointer's shape and a prepared mosaic or blur follow every input, then a frame is drawn. */
  afterInput(): void {
    const { surface, current } = this;
    if (!surface || !current) return;
    const tool = current.annotations.tool;
    if ((tool === "mosaic" || tool === "blur") && current.selection.box !== null) {
      surface.prepareEffect(tool, strokeWidth(tool, current.annotations.widthIndex, current.annotations.scale));
    }
    const s = current.selection;
    const shape = pointerShape({ phase: s.phase, tool, annotationHandle: current.selector.cursor, handle: s.cursor });
    const style = surface.base.element.style;
    if (style.cursor !== shape) style.cursor = shape;
    this.requestDraw();
  }

  private render(force: boolean): void {
    const { surface, current } = this;
    if (!surface || !current) return;
    const view = this.viewSize(current.record);
    const dark = this.darkQuery?.matches ?? false;
    const look = palette(dark);
    const sel = current.selection;
    const notes = current.annotations;
    surface.annotations.show(sel.box, sel.scale, ratio(), current.selector.shapes, notes.draft, surface.effects);
    const scene = baseScene(sel, current.message, view, ratio(), dark);
    if (surface.base.show(scene, current.indicated(), sel.scale, look, force)) this.status.announce(scene);
    syncTextEditor(this.root, surface, notes, () => this.afterInput());
    surface.column.update(columnModel(current, view));
    const pointer = sel.pointer;
    const lens = pointer && current.magnifierShown() ? magnifierScene(pointer, view, current.record.image, current.mode) : null;
    surface.lens.show(lens, ratio(), look, force);
  }

  private viewSize(record: CaptureRecord): Size {
    const base = this.surface?.base.element;
    // A window not laid out yet still covers its monitor, which is the image.
    return {
      w: base?.clientWidth || window.innerWidth || record.image.width / ratio(),
      h: base?.clientHeight || window.innerHeight || record.image.height / ratio(),
    };
  }
}
