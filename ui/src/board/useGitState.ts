import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState } from "react";
import { sameGitState, type GitState } from "@/model/git";
import { isDesktop } from "@/shell/bridge";
import { gitStatus } from "@/shell/commands";

/** How often the Git state of the cards on screen is asked again while the window has the focus. */
export const GIT_REFRESH_MS = 30_000;
/** Cards that appear within this time of each other are asked about in one request. */
const BATCH_MS = 30;
/** A launch changes files a little later (a build, an install): its card is asked again then. */
export const GIT_AFTER_LAUNCH_MS = 2_000;

/** What cards and rows use to say which folders are on screen. */
export interface GitWatch {
  /** Follows the Git state of `path` while something shows it; returns the function that stops. */
  watch(path: string): () => void;
}

export const GitWatchContext = createContext<GitWatch | null>(null);

/** Follows the Git state of `path` for as long as the calling card or row is rendered. */
export function useGitWatch(path: string): void {
  const watcher = useContext(GitWatchContext);
  useEffect(() => watcher?.watch(path), [watcher, path]);
}

export interface GitStates {
  /** By folder path: the state, null for a folder that is no repository; absent until known. */
  states: ReadonlyMap<string, GitState | null>;
  watcher: GitWatch;
  /** Asks again about every folder on screen. */
  refresh(): void;
  /** Asks again a little after a project was launched. */
  afterLaunch(): void;
}

const EMPTY: ReadonlyMap<string, GitState | null> = new Map();

/**
 * The Git state of the project folders on screen. Only folders that a rendered card or row
 * watches are asked about (the board renders only what is on screen): each when it first
 * appears, all of them when the window regains the focus, every 30 seconds while it has it, and
 * after a launch. The core answers from a worker thread and caches per repository; an answer
 * older than a later one for the same folder is dropped. An unchanged state keeps its object, so
 * cards whose state did not change are not rendered again.
 */
export function useGitState(): GitStates {
  const [states, setStates] = useState<ReadonlyMap<string, GitState | null>>(EMPTY);
  const watched = useRef(new Map<string, number>());
  const askedAt = useRef(new Map<string, number>());
  const fresh = useRef(new Set<string>());
  const answered = useRef(new Map<string, number>());
  const requests = useRef(0);
  const batchTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const launchTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  const ask = useCallback((paths: string[]) => {
    if (!isDesktop() || paths.length === 0) return;
    const request = ++requests.current;
    const now = Date.now();
    for (const path of paths) askedAt.current.set(path, now);
    gitStatus(paths).then(
      (found) => {
        setStates((current) => {
          let next: Map<string, GitState | null> | null = null;
          for (const path of paths) {
            if ((answered.current.get(path) ?? 0) > request) continue;
            answered.current.set(path, request);
            const incoming = found.get(path) ?? null;
            if (current.has(path) && sameGitState(current.get(path), incoming)) continue;
            next ??= new Map(current);
            next.set(path, incoming);
          }
          return next ?? current;
        });
      },
      // Unknown is not "no repository": keep what was shown.
      () => {},
    );
  }, []);

  const refresh = useCallback(() => {
    clearTimeout(batchTimer.current);
    fresh.current.clear();
    ask([...watched.current.keys()]);
  }, [ask]);

  const watcher = useMemo<GitWatch>(
    () => ({
      watch(path: string) {
        const count = watched.current.get(path) ?? 0;
        watched.current.set(path, count + 1);
        const last = askedAt.current.get(path);
        if (count === 0 && (last === undefined || Date.now() - last >= GIT_REFRESH_MS)) {
          fresh.current.add(path);
          if (fresh.current.size === 1) {
            batchTimer.current = setTimeout(() => {
              const paths = [...fresh.current].filter((candidate) => watched.current.has(candidate));
              fresh.current.clear();
              ask(paths);
            }, BATCH_MS);
          }
        }
        return () => {
          const left = (watched.current.get(path) ?? 1) - 1;
          if (left > 0) {
            watched.current.set(path, left);
          } else {
            watched.current.delete(path);
          }
        };
      },
    }),
    [ask],
  );

  const afterLaunch = useCallback(() => {
    clearTimeout(launchTimer.current);
    launchTimer.current = setTimeout(refresh, GIT_AFTER_LAUNCH_MS);
  }, [refresh]);

  useEffect(() => {
    let timer: ReturnType<typeof setInterval> | undefined;
    const start = () => {
      clearInterval(timer);
      timer = setInterval(refresh, GIT_REFRESH_MS);
    };
    const onFocus = () => {
      refresh();
      start();
    };
    const onBlur = () => clearInterval(timer);
    if (document.hasFocus()) start();
    window.addEventListener("focus", onFocus);
    window.addEventListener("blur", onBlur);
    return () => {
      clearInterval(timer);
      clearTimeout(batchTimer.current);
      clearTimeout(launchTimer.current);
      window.removeEventListener("focus", onFocus);
      window.removeEventListener("blur", onBlur);
    };
  }, [refresh]);

  return { states, watcher, refresh, afterLaunch };
}
