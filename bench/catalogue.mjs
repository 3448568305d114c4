// The catalogue the window benchmarks load: `count` projects spread over
// `categories` categories (every tenth uncategorised), with titles, paths and
// descriptions varied enough for searching and ranking to do real work.

import { DEFAULT_DOCUMENT } from "../e2e/processes.mjs";

const WORDS = ["api", "web", "service", "worker", "tools", "infra", "mobile", "data", "ml", "docs", "site", "cli"];

export function benchCatalogue(count, categories = 30) {
  return {
    ...DEFAULT_DOCUMENT,
    categories: Array.from({ length: categories }, (_, i) => ({ id: `cat-${i}`, name: `Category ${i + 1}` })),
    projects: Array.from({ length: count }, (_, i) => {
      const word = WORDS[i % WORDS.length];
      return {
        id: `p-${i}`,
        title: `${word}-project-${String(i).padStart(5, "0")}`,
        description: `The ${word} part of product ${i % 97}; owned by team ${i % 13}. Runs on port ${3000 + (i % 500)}.`,
        path: `/home/dev/src/${word}/project-${i}`,
        url: i % 4 === 0 ? `https://example.org/${i}` : "",
        icon: null,
        iconColor: null,
        editorId: null,
        categoryId: i % 10 === 0 ? null : `cat-${i % categories}`,
        presets: [
          { id: `s-${i}`, name: "Start", command: "./start.sh" },
          { id: `t-${i}`, name: "Test", command: "npm test" },
        ],
        defaultPresetId: `s-${i}`,
      };
    }),
  };
}
