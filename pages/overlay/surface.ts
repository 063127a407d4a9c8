// The canvases and controls of one loaded capture, stacked in the overlay's root; a new capture gets a new one.
import { AnnotationLayer } from "./annotation_layer";
import { BaseLayer } from "./base_layer";
import type { CaptureRecord } from "./capture_loader";
import { context2d, releaseBacking } from "../shared/canvas_backing";
import { MagnifierLayer } from "./magnifier_layer";
import { EffectCache } from "./render/effect_cache";
import type { TextEditor } from "./text_editor";
import { ToolbarColumn } from "./toolbar_column";
import type { ColumnCommands } from "./toolbar_model";

function frozenBitmap(record: CaptureRecord): HTMLCanvasElement {
  const { width, height, rgba } = record.image;
  const bitmap = document.createElement("canvas");
  bitmap.className = "overlay-image";
  bitmap.width = width;
  bitmap.height = height;
  context2d(bitmap).putImageData(new ImageData(rgba as Uint8ClampedArray<ArrayBuffer>, width, height), 0, 0);
  return bitmap;
}

export class Surface {
  readonly base = new BaseLayer();
  readonly lens: MagnifierLayer;
  /** The frozen image at its own size, shown underneath as it is and never redrawn. */
  readonly bitmap: HTMLCanvasElement;
  readonly annotations = new AnnotationLayer();
  /** Mosaic and blur copies of this capture, made when first painted. */
  readonly effects: EffectCache;
  readonly column: ToolbarColumn;
  editor: TextEditor | null = null;
  private preparedEffect = "";
  private gone = false;

  constructor(root: HTMLElement, record: CaptureRecord, commands: ColumnCommands) {
    this.bitmap = frozenBitmap(record);
    this.lens = new MagnifierLayer(this.bitmap);
    this.column = new ToolbarColumn(root, commands);
    this.effects = new EffectCache(this.bitmap);
    // Drawings lie over the image and under the dimming, outlines and labels; the controls on top.
    for (const layer of [this.bitmap, this.annotations.finished, this.annotations.draft, this.base.element, this.lens.canvas]) {
      root.insertBefore(layer, this.column.element);
    }
  }

  /**
   * A mosaic or blur copy takes a noticeable while at 4K: made once the tool and width are chosen,
   * so the stroke's first frame does not pay for it.
   */
  prepareEffect(kind: "mosaic" | "blur", width: number): void {
    const key = `${kind} ${width}`;
    if (key === this.preparedEffect) return;
    this.preparedEffect = key;
    window.setTimeout(() => {
      if (!this.gone) this.effects[kind](width);
    }, 0);
  }

  /** Its canvases are given back: nothing may be drawn from them any more. */
  get disposed(): boolean {
    return this.gone;
  }

  dispose(): void {
    this.gone = true;
    this.editor?.remove();
    this.column.element.remove();
    this.annotations.remove();
    this.effects.dispose();
    this.base.remove();
    this.lens.remove();
    releaseBacking(this.bitmap);
  }
}
