// The pictures the export commands send, made from one capture's surface.
import { NO_SURFACE } from "../shared/canvas_backing";
import type { PictureComposer } from "./actions/export_actions";
import type { Annotation } from "./annotate/model";
import type { Rect } from "./geometry";
import { exportRegion, frozenPictureBody, pictureBody, type PictureBody, type PictureEncoding } from "./render/export_picture";
import type { Surface } from "./surface";

export class SurfacePictures implements PictureComposer {
  constructor(private readonly surface: Surface) {}

  async compose(box: Rect, records: readonly Annotation[], encoding: PictureEncoding): Promise<PictureBody> {
    const { bitmap, effects, disposed } = this.surface;
    if (disposed) throw new Error(NO_SURFACE);
    const frozen = encoding === "rgba" && records.length === 0 ? frozenPictureBody(box, bitmap) : null;
    if (frozen) return frozen;
    return pictureBody(exportRegion(bitmap, records, box, { sources: effects }), encoding);
  }
}
