// Which pointer shape the drawing surface shows.
import type { HandleName } from "./handles";
import type { Phase } from "./selection";

export type AnnotationHandle = "move" | "scale" | "rotate";

export interface PointerShapeInputs {
  phase: Phase;
  /** The chosen drawing tool, or null. */
  tool: string | null;
  annotationHandle: AnnotationHandle | null;
  handle: HandleName | null;
}

const ANNOTATION_SHAPES: Record<AnnotationHandle, string> = { move: "move", scale: "nwse-resize", rotate: "grab" };

const HANDLE_SHAPES: Record<HandleName, string> = {
  n: "ns-resize",
  s: "ns-resize",
  e: "ew-resize",
  w: "ew-resize",
  ne: "nesw-resize",
  sw: "nesw-resize",
  nw: "nwse-resize",
  se: "nwse-resize",
  move: "move",
};

export function pointerShape(s: PointerShapeInputs): string {
  if (s.tool !== null && s.phase === "editing") return s.tool === "text" ? "text" : "crosshair";
  if (s.annotationHandle) return ANNOTATION_SHAPES[s.annotationHandle];
  if (s.handle) return HANDLE_SHAPES[s.handle];
  return "crosshair";
}
