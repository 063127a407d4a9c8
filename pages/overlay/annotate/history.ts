// Undo history as immutable values: every operation returns a new history or the same one.
import type { Annotation } from "./model";

export interface History {
  past: Annotation[][];
  /** Drawing order: later records are on top. */
  present: Annotation[];
  future: Annotation[][];
}

export type HistoryOp =
  | { op: "push"; record: Annotation }
  | { op: "replace"; record: Annotation }
  | { op: "delete"; id: number }
  | { op: "undo" }
  | { op: "redo" }
  | { op: "clear" };

export const EMPTY_HISTORY: History = { past: [], present: [], future: [] };

function advance(h: History, present: Annotation[]): History {
  return { past: [...h.past, h.present], present, future: [] };
}

export function applyHistory(h: History, op: HistoryOp): History {
  switch (op.op) {
    case "push":
      return advance(h, [...h.present, op.record]);
    case "replace": {
      const id = op.record.id;
      if (!h.present.some((r) => r.id === id)) return h;
      return advance(
        h,
        h.present.map((r) => (r.id === id ? op.record : r)),
      );
    }
    case "delete":
      if (!h.present.some((r) => r.id === op.id)) return h;
      return advance(
        h,
        h.present.filter((r) => r.id !== op.id),
      );
    case "undo":
      if (h.past.length === 0) return h;
      return { past: h.past.slice(0, -1), present: h.past[h.past.length - 1], future: [h.present, ...h.future] };
    case "redo":
      if (h.future.length === 0) return h;
      return { past: [...h.past, h.present], present: h.future[0], future: h.future.slice(1) };
    case "clear":
      return EMPTY_HISTORY;
  }
}

export const canUndo = (h: History): boolean => h.past.length > 0;
export const canRedo = (h: History): boolean => h.future.length > 0;
