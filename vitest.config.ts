import { defineConfig } from "vitest/config";

export default defineConfig({
  // The page bundler sets the recognition switch; tests run with it off and pass it explicitly where it matters.
  define: { VELTROX_RECOGNIZE: "false" },
});
