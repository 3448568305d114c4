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

// What the activity file holds for the catalogue above: a `share` of the
// projects used, at times and counts spread so that "recently used" and
// "most used" order them differently from each other and from the stored
// order; the rest were never used. Times end at `now`.
export function benchActivity(count, share = 0.4, now = Date.now()) {
  const projects = {};
  const used = Math.round(count * share);
  for (let n = 0; n < used; n += 1) {
    // Every used project's index, spread over the catalogue.
    const i = Math.floor((n * count) / used);
    const ago = ((i * 7919) % 100003) * 1000;
    projects[`p-${i}`] = {
      lastLaunched: now - ago,
      lastOpened: i % 3 === 0 ? now - ((i * 104729) % 100019) * 1000 : 0,
      lastRun: 0,
      launches: 1 + ((i * 31) % 47),
      opens: i % 3 === 0 ? (i * 17) % 11 : 0,
      runs: 0,
      pinnedAt: 0,
    };
  }
  return { projects };
}
