import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vitest/config";

const uiRoot = fileURLToPath(new URL(".", import.meta.url));

// The page's Content-Security-Policy forbids inline scripts, which the dev server needs for
// hot reloading. The policy is therefore dropped from the page only while serving for
// development; the built bundle keeps it.
function relaxPolicyInDev(): Plugin {
  return {
    name: "orvik-relax-csp-in-dev",
    apply: "serve",
    transformIndexHtml(html) {
      return html.replace(/<meta http-equiv="Content-Security-Policy"[^>]*>\s*/i, "");
    },
  };
}

export default defineConfig({
  // index.html and the static files that are embedded into the program live in assets/.
  root: `${uiRoot}assets`,
  base: "./",
  publicDir: false,
  plugins: [react(), tailwindcss(), relaxPolicyInDev()],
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
  },
});
