import { describe, expect, it } from "vitest";
import { readRoute } from "./route";

describe("readRoute", () => {
  it.each([
    ["?view=overlay", { view: "overlay" }],
    ["?view=pin", { view: "pin" }],
    ["?view=scroll", { view: "scroll" }],
    ["?view=settings", { view: "settings" }],
    ["?view=unknown", { view: "settings" }],
    ["?view=OVERLAY", { view: "settings" }],
    ["?view=", { view: "settings" }],
    ["", { view: "settings" }],
    ["?other=1", { view: "settings" }],
    ["view=scroll", { view: "scroll" }],
  ])("%j → %j", (search, expected) => {
    expect(readRoute(search)).toEqual(expected);
  });

  it.each([
    ["?view=pin&label=pin-3", "pin-3"],
    ["?label=pin%2F7%20a&view=pin", "pin/7 a"],
    ["?view=pin&label=%ED%95%80", "핀"],
  ])("pin label from %j", (search, label) => {
    expect(readRoute(search)).toEqual({ view: "pin", label });
  });

  it("ignores a label on other views", () => {
    expect(readRoute("?view=overlay&label=x")).toEqual({ view: "overlay" });
  });
});
