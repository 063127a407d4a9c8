// Bundles the pages into pages/dist/, which the C++ build embeds.
import { build } from "esbuild";
import { copyFile, mkdir, readFile, writeFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const dist = join(here, "dist");
// One stylesheet for every page, shared rules first.
const STYLES = ["shared/look.css", "overlay/overlay.css", "settings/settings.css"];

try {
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
  });
  await copyFile(join(here, "index.html"), join(dist, "index.html"));
  const styles = await Promise.all(STYLES.map((file) => readFile(join(here, file), "utf8")));
  await writeFile(join(dist, "app.css"), styles.join("\n"));
  console.log(`pages built into ${dist}`);
} catch (err) {
  console.error(err instanceof Error ? err.message : err);
  process.exit(1);
}
