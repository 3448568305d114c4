import { useCallback, useEffect, useRef, useState } from "react";
import { readScanProgress, type FoundRepository, type RepoScanProgress } from "@/model/git";
import { newId } from "@/model/ids";
import { errorMessage } from "@/shell/bridge";
import { cancelRepositoryScan, REPO_SCAN_EVENT, scanRepositories } from "@/shell/commands";
import { listen } from "@/shell/services";

export type ScanState =
  | { phase: "scanning"; progress: number; folders: number; found: number }
  | { phase: "done"; repositories: FoundRepository[]; folders: number }
  | { phase: "failed"; error: string };

const STARTING: ScanState = { phase: "scanning", progress: 0, folders: 0, found: 0 };

/**
 * Runs the core's repository search under `root` with `depth`, again whenever either changes,
 * and follows its progress events. A search still running when the caller cancels, leaves or
 * asks for another depth is stopped in the core at once.
 */
export function useRepoScan(root: string, depth: number): { state: ScanState; cancel(): void } {
  // What is known of the search, and for which root and depth: another root or depth starts
  // from nothing, from the render that asks for it on.
  const [scan, setScan] = useState({ root, depth, state: STARTING });
  if (scan.root !== root || scan.depth !== depth) setScan({ root, depth, state: STARTING });
  const running = useRef<string | null>(null);

  const cancel = useCallback(() => {
    const id = running.current;
    running.current = null;
    if (id) void cancelRepositoryScan(id).catch(() => {});
  }, []);

  useEffect(() => {
    const id = newId();
    running.current = id;
    const setState = (next: ScanState) => setScan({ root, depth, state: next });
    const stop = listen(REPO_SCAN_EVENT, (payload) => {
      const progress: RepoScanProgress | null = readScanProgress(payload);
      if (!progress || progress.scanId !== id || running.current !== id) return;
      setState({ phase: "scanning", progress: progress.progress, folders: progress.folders, found: progress.found });
    });
    scanRepositories(root, id, depth).then(
      (result) => {
        if (running.current !== id) return;
        running.current = null;
        setState({ phase: "done", repositories: result.repositories, folders: result.folders });
      },
      (error) => {
        if (running.current !== id) return;
        running.current = null;
        setState({ phase: "failed", error: errorMessage(error) });
      },
    );
    return () => {
      stop();
      if (running.current === id) cancel();
    };
  }, [root, depth, cancel]);

  return { state: scan.state, cancel };
}
