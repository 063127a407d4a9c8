import { describe, expect, it } from "vitest";
import { applyHistory, canRedo, canUndo, EMPTY_HISTORY, type HistoryOp } from "./history";
import type { Annotation } from "./model";

const pen = (id: number, x = 0): Annotation => ({ kind: "pen", id, points: [{ x, y: 0 }], style: { color: "red", width: 2 } });

const push = (id: number): HistoryOp => ({ op: "push", record: pen(id) });
const replace = (id: number, x: number): HistoryOp => ({ op: "replace", record: pen(id, x) });
const del = (id: number): HistoryOp => ({ op: "delete", id });
const undo: HistoryOp = { op: "undo" };
const redo: HistoryOp = { op: "redo" };
const clear: HistoryOp = { op: "clear" };

/** Present as "id" or "id@x" for moved records, so a table row reads as the expected drawing. */
function run(ops: HistoryOp[]) {
  const h = ops.reduce(applyHistory, EMPTY_HISTORY);
  const present = h.present.map((r) => (r.kind === "pen" && r.points[0].x !== 0 ? `${r.id}@${r.points[0].x}` : `${r.id}`));
  return { present: present.join(" "), undo: canUndo(h), redo: canRedo(h) };
}

describe("history", () => {
  it.each([
    ["pushes in drawing order", [push(1), push(2)], "1 2", true, false],
    ["undo takes back the last push", [push(1), push(2), undo], "1", true, true],
    ["undo on an empty history changes nothing", [undo], "", false, false],
    ["redo restores what undo took", [push(1), push(2), undo, undo, redo], "1", true, true],
    ["redo with nothing undone changes nothing", [push(1), redo], "1", true, false],
    ["a new push drops the redo steps", [push(1), push(2), undo, push(3)], "1 3", true, false],
    ["replace keeps the record's place", [push(1), push(2), replace(1, 5)], "1@5 2", true, false],
    ["undo of a replace restores the old record", [push(1), replace(1, 5), undo], "1", true, true],
    ["replace of an unknown id is no step", [push(1), undo, replace(1, 5)], "", false, true],
    ["delete removes the record", [push(1), push(2), del(1)], "2", true, false],
    ["undo of a delete brings the record back in place", [push(1), push(2), del(1), undo], "1 2", true, true],
    ["delete of an unknown id is no step and keeps redo", [push(1), push(2), undo, del(2)], "1", true, true],
    ["clear all leaves nothing to undo or redo", [push(1), push(2), undo, clear], "", false, false],
  ])("%s", (_, ops, present, undoable, redoable) => {
    expect(run(ops)).toEqual({ present, undo: undoable, redo: redoable });
  });

  it("delete then undo then redo walks back and forth exactly one step each", () => {
    const ops = [push(1), push(2), del(2), undo, redo];
    expect(run(ops)).toEqual({ present: "1", undo: true, redo: false });
    expect(run([...ops, undo, undo, undo])).toEqual({ present: "", undo: false, redo: true });
  });
});
