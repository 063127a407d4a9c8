// Bundles the pages for the C++ build to embed.
//   node pages/build.mjs [OUT_DIR] [--recognize]
// OUT_DIR defaults to pages/dist/; each build directory passes its own, so two builds made with
// different switches never share a bundle. --recognize (or VELTROX_RECOGNIZE=ON) turns on text
// and QR recognition in the pages.
import { build } from "esbuild";
import { copyFile, mkdir, readFile, writeFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
// One stylesheet for every page, shared rules first.
const STYLES = ["shared/look.css", "overlay/overlay.css", "settings/settings.css", "scroll/scroll.css"];
const SWITCH_ON = new Set(["1", "on", "true", "yes"]);

function parseArguments(args) {
  let dist = join(here, "dist");
  let recognize = SWITCH_ON.has((process.env.VELTROX_RECOGNIZE ?? "").toLowerCase());
  for (const arg of args) {
    if (arg === "--recognize") recognize = true;
    else if (arg.startsWith("-")) throw new Error(`unknown option ${arg}; usage: build.mjs [OUT_DIR] [--recognize]`);
    else dist = resolve(arg);
  }
  return { dist, recognize };
}

try {
  const { dist, recognize } = parseArguments(process.argv.slice(2));
  await mkdir(dist, { recursive: true });
  await build({
    entryPoints: [join(here, "main.ts")],
    outfile: join(dist, "app.js"),
    bundle: true,
    format: "iife",
    target: "es2022",
    platform: "browser",
    charset: "utf8",
    logLevel: "warning",
    define: { VELTROX_RECOGNIZE: JSON.stringify(recognize) },
  });
  await copyFile(join(here, "index.html"), join(dist, "index.html"));
  const styles = await Promise.all(STYLES.map((file) => readFile(join(here, file), "utf8")));
  await writeFile(join(dist, "app.css"), styles.join("\n"));
  console.log(`pages built into ${dist}${recognize ? " with recognition" : ""}`);
} catch (err) {
  console.error(err instanceof Error ? err.message : err);
  process.exit(1);
}
