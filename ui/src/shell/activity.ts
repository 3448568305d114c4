// The core's verbs about how projects are used (its activity file). Outside the desktop
// program nothing is kept: loading answers nothing and notes go nowhere.
import { invokeCommand, viaBridge } from "./bridge";

export type UseKind = "launch" | "open" | "run" | "pin";

/** The activity as the core answers it, pruned of projects that are gone; undefined when unknown. */
export async function loadActivity(): Promise<unknown> {
  return viaBridge(
    (bridge) => invokeCommand<unknown>(bridge, "activity_load").catch(() => undefined),
    () => undefined,
  );
}

/** Notes one use; a failure is nobody's concern but the core's log. */
export async function recordUse(projectId: string, kind: UseKind): Promise<void> {
  await viaBridge(
    (bridge) => invokeCommand(bridge, "activity_record", { projectId, kind }).catch(() => undefined),
    () => undefined,
  );
}

/** Hands the page's old list of recent launches (newest first) to the core; true when taken. */
export async function carryOverRecent(ids: string[]): Promise<boolean> {
  return viaBridge(
    (bridge) => invokeCommand(bridge, "activity_carry_over", { ids }).then(() => true, () => false),
    () => false,
  );
}
