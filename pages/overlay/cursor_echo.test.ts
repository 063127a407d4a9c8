import { describe, expect, it } from "vitest";
import { CursorEcho } from "./cursor_echo";

describe("cursor echo", () => {
  it.each([
    ["the truncated view point of the cursor it sent", 2, [1301, 701], [650, 350], [1301, 701]],
    ["a rounded view point of the cursor it sent", 2, [1301, 701], [651, 351], [1301, 701]],
    ["a point a whole view pixel away", 2, [1301, 701], [652, 350], [1304, 700]],
    ["at scale 1 the same pixel", 1, [20, 30], [20, 30], [20, 30]],
  ])("keeps the sent image point for %s", (_, scale, sent, view, expected) => {
    const echo = new CursorEcho();
    echo.sent({ x: sent[0], y: sent[1] });
    expect(echo.imagePoint({ x: view[0], y: view[1] }, scale)).toEqual({ x: expected[0], y: expected[1] });
  });

  it("forgets the sent point once the pointer has been elsewhere", () => {
    const echo = new CursorEcho();
    echo.sent({ x: 1301, y: 701 });
    echo.imagePoint({ x: 700, y: 350 }, 2);
    expect(echo.imagePoint({ x: 650, y: 350 }, 2)).toEqual({ x: 1300, y: 700 });
  });
});
