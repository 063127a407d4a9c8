import { describe, expect, it, vi } from "vitest";
import { keyIs, runKeyRules, type KeyRule } from "./key_rules";
import { key } from "./test_keys";

describe("key rule runner", () => {
  const rules = (): KeyRule<null>[] => [
    { name: "first", when: (k) => k.key === "x", run: vi.fn(), suppress: false },
    { name: "second", when: (k) => k.key === "x" || k.key === "y", run: vi.fn(), suppress: true },
  ];

  it("runs only the first rule that holds, with the context and the key", () => {
    const table = rules();
    const input = key("x");
    expect(runKeyRules(table, input, null)?.name).toBe("first");
    expect(table[0].run).toHaveBeenCalledWith(null, input);
    expect(table[1].run).not.toHaveBeenCalled();
  });

  it("runs nothing and says so when no rule holds", () => {
    const table = rules();
    expect(runKeyRules(table, key("z"), null)).toBeNull();
    for (const rule of table) expect(rule.run).not.toHaveBeenCalled();
  });

  it.each([
    ["c", "c", true],
    ["C", "c", true],
    ["Escape", "escape", true],
    ["d", "c", false],
  ])("%j is %j: %s", (pressed, name, expected) => {
    expect(keyIs(key(pressed), name)).toBe(expected);
  });
});
