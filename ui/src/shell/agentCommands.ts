// The core's verbs about preset commands an agent wrote (its agent-commands file). Outside the
// desktop program no agent writes anything: there is nothing to ask about.
import { invokeCommand, viaBridge } from "./bridge";

/** The commands agents wrote that the user has not approved; undefined when unknown. */
export async function loadAgentCommands(): Promise<unknown> {
  return viaBridge(
    (bridge) => invokeCommand<unknown>(bridge, "agent_commands_load"),
    () => ({ pending: [] }),
  );
}

/** The user ran or approved this command of the preset: trusted until an agent changes it. */
export async function approveAgentCommand(projectId: string, presetId: string, command: string): Promise<void> {
  await viaBridge(
    (bridge) => invokeCommand(bridge, "agent_commands_approve", { projectId, presetId, command }),
    () => undefined,
  );
}
