import { describe, expect, it } from "vitest";
import { CSS_VARIABLES, DARK, FONT_FAMILY, LIGHT, type Palette } from "./look";

// The test runner empties imported stylesheets, so the file is read as text; the pages' types know no Node.
const fsModule = "node:fs";
const { readFileSync } = (await import(fsModule)) as { readFileSync(path: URL, encoding: "utf8"): string };
const css = readFileSync(new URL("./look.css", import.meta.url), "utf8");

function declared(block: string): Record<string, string> {
  return Object.fromEntries([...block.matchAll(/(--[\w-]+):\s*([^;]+);/g)].map((m) => [m[1], m[2].trim()]));
}

const darkStart = css.indexOf("@media (prefers-color-scheme: dark)");
const lightBlock = declared(css.slice(0, darkStart));
const darkBlock = declared(css.slice(darkStart, css.indexOf("}", css.indexOf("}", darkStart) + 1)));

describe("look", () => {
  it.each<[string, Palette, Record<string, string>]>([
    ["light", LIGHT, lightBlock],
    ["dark", DARK, darkBlock],
  ])("the stylesheet's %s palette is the one canvases draw with", (_, palette, block) => {
    for (const role of Object.keys(CSS_VARIABLES) as (keyof Palette)[]) {
      expect(block[CSS_VARIABLES[role]], role).toBe(palette[role]);
    }
  });

  it("uses one font stack", () => {
    expect(lightBlock["--font-family"]).toBe(FONT_FAMILY);
  });

  it("dims with black at 55 %", () => {
    expect(LIGHT.scrim).toBe("rgba(0, 0, 0, 0.55)");
    expect(DARK.scrim).toBe(LIGHT.scrim);
  });
});
