// A canvas as the bytes of a PNG file, for the commands that take one.
import { NO_SURFACE } from "./canvas_backing";

/** PNG file bytes; the page wrapper sends ArrayBuffers only. */
export async function encodePng(canvas: HTMLCanvasElement | OffscreenCanvas): Promise<ArrayBuffer> {
  const blob =
    "convertToBlob" in canvas
      ? await canvas.convertToBlob({ type: "image/png" })
      : await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error(NO_SURFACE);
  return blob.arrayBuffer();
}
