import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vitest/config";

const uiRoot = fileURLToPath(new URL(".", import.meta.url));

// Adjusts the page for the dev server only; the built bundle keeps index.html as written.
// - The Content-Security-Policy forbids inline scripts, which hot reloading needs.
// - The entry script lives beside assets/, outside the served root, so it is addressed by its
//   file-system path.
function devServerPage(): Plugin {
  return {
    name: "orvik-dev-server-page",
    apply: "serve",
    transformIndexHtml: {
      order: "pre",
      handler: (html) =>
        html
          .replace(/<meta\s+http-equiv="Content-Security-Policy"[^>]*>\s*/i, "")
          .replace('src="../src/main.tsx"', `src="/@fs${uiRoot}src/main.tsx"`),
    },
  };
}

export default defineConfig({
  // index.html and the static files that are embedded into the program live in assets/.
  root: `${uiRoot}assets`,
  base: "./",
  publicDir: false,
  plugins: [react(), tailwindcss(), devServerPage()],
  resolve: {
    alias: { "@": `${uiRoot}src` },
  },
  server: {
    fs: { allow: [uiRoot] },
  },
  build: {
    outDir: `${uiRoot}dist`,
    emptyOutDir: true,
    // Every asset stays a file of its own: data: URLs would fall outside the page's
    // same-origin policy.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 2048,
  },
  test: {
    root: uiRoot,
    environment: "jsdom",
    globals: true,
    setupFiles: [`${uiRoot}src/test/setup.ts`],
    include: ["src/**/*.test.{ts,tsx}"],
    css: false,
    // The dialogs' tests drive many real clicks and keys through the whole window; on a loaded
    // 2-core machine several take 4–5 s, which vitest's 5 s default turned into chance failures.
    // A test that hangs still fails, after this.
    testTimeout: 30000,
    // Tests that read the shipped files find them from here, whatever the working directory.
    env: { ORVIK_UI_ROOT: uiRoot },
  },
});
