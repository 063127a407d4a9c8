import { describe, expect, it } from "vitest";
import { dispatchPointer, type PointerHandler } from "./pointer_dispatch";
import { pointerShape, type PointerShapeInputs } from "./pointer_shape";

describe("pointer shape", () => {
  const rest: PointerShapeInputs = { phase: "editing", tool: null, annotationHandle: null, handle: null };
  it.each<[string, Partial<PointerShapeInputs>, string]>([
    ["the text tool", { tool: "text", handle: "n" }, "text"],
    ["another tool", { tool: "pen", annotationHandle: "rotate" }, "crosshair"],
    ["an annotation's rotate handle over a selection handle", { annotationHandle: "rotate", handle: "n" }, "grab"],
    ["an annotation's scale handle", { annotationHandle: "scale" }, "nwse-resize"],
    ["the n handle", { handle: "n" }, "ns-resize"],
    ["the w handle", { handle: "w" }, "ew-resize"],
    ["the ne handle", { handle: "ne" }, "nesw-resize"],
    ["the se handle", { handle: "se" }, "nwse-resize"],
    ["inside the box", { handle: "move" }, "move"],
    ["nothing", {}, "crosshair"],
  ])("%s", (_, inputs, shape) => {
    expect(pointerShape({ ...rest, ...inputs })).toBe(shape);
  });
});

describe("pointer dispatch", () => {
  const handler = (takes: boolean): PointerHandler & { calls: string[] } => {
    const calls: string[] = [];
    const h = (kind: string) => () => (calls.push(kind), takes);
    return { calls, press: h("press"), move: h("move"), release: h("release") };
  };

  it("stops at the first handler that takes the event", () => {
    const [first, second, third] = [handler(false), handler(true), handler(true)];
    const e = { view: { x: 0, y: 0 }, image: { x: 0, y: 0 }, button: 0 };
    expect(dispatchPointer([first, second, third], "press", e)).toBe(true);
    expect([first.calls, second.calls, third.calls]).toEqual([["press"], ["press"], []]);
  });
});
