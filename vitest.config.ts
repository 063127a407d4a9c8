import { defineConfig } from "vitest/config";

export default defineConfig({
  // The page bundler sets the recognition switch; tests run with it off and pass it explicitly where it matters.
  define: { VELTROX_RECOGNIZE: "false" },
  // Only the pages' own tests: a Windows build's Wine prefix links the whole file system into build-windows/.
  test: { include: ["pages/**/*.test.ts"] },
});
