import { useCallback, useEffect, useRef, useState } from "react";
import { useLatest } from "@/lib/useLatest";
import { missingFolders } from "@/model/selection";
import type { Project } from "@/model/types";
import { isDesktop } from "@/shell/bridge";
import { FOLDER_CHECK_EVENT } from "@/launching/launch";
import { filterDirs } from "@/shell/commands";

const NONE: ReadonlySet<string> = new Set();
export const FOLDER_CHECK_INTERVAL_MS = 30_000;

/**
 * The project folders that are not there (moved, deleted, on an unmounted disk), asked of the
 * core in one request for all paths: after every change of the projects (the first load, each
 * reload and save), after every launch or opening, when the window regains focus, and every
 * 30 s while it has it. The core answers from a worker
 * thread; only the newest answer counts. The browser preview cannot look, so it reports none.
 */
export function useFolderHealth(projects: readonly Project[]): ReadonlySet<string> {
  const [missing, setMissing] = useState<ReadonlySet<string>>(NONE);
  const latest = useLatest(projects);
  const asked = useRef(0);

  const check = useCallback(() => {
    if (!isDesktop()) return;
    const request = ++asked.current;
    const paths = [...new Set(latest.current.map((project) => project.path))];
    // Without projects there is nothing to ask about, and nothing is missing.
    const found = paths.length === 0 ? Promise.resolve([]) : filterDirs(paths);
    found.then(
      (folders) => {
        if (request !== asked.current) return;
        const next = missingFolders(paths, folders);
        setMissing((current) => (sameSet(current, next) ? current : next));
      },
      // Unknown is not missing: keep what was known.
      () => {},
    );
  }, [latest]);

  useEffect(check, [projects, check]);

  // Asked again after every launch and opening, on focus, and every 30 s while the window has
  // the focus (the focus event alone does not come under every window manager).
  useEffect(() => {
    window.addEventListener("focus", check);
    window.addEventListener(FOLDER_CHECK_EVENT, check);
    const timer = window.setInterval(() => {
      if (document.hasFocus()) check();
    }, FOLDER_CHECK_INTERVAL_MS);
    return () => {
      window.removeEventListener("focus", check);
      window.removeEventListener(FOLDER_CHECK_EVENT, check);
      window.clearInterval(timer);
    };
  }, [check]);

  return missing;
}

function sameSet(a: ReadonlySet<string>, b: ReadonlySet<string>): boolean {
  if (a.size !== b.size) return false;
  for (const value of a) if (!b.has(value)) return false;
  return true;
}
