// Preset commands an agent wrote and the user has not seen yet, as the core keeps them: a preset
// counts only while its command is still exactly what the agent wrote.
import type { LaunchPreset, Project } from "./types";

export type AgentCommands = ReadonlyMap<string, string>;

export const NO_AGENT_COMMANDS: AgentCommands = new Map();

const keyOf = (projectId: string, presetId: string) => `${projectId}\u0000${presetId}`;

/** The core's answer {pending: [{projectId, presetId, command}]}; anything else reads as none. */
export function readAgentCommands(answer: unknown): AgentCommands {
  const out = new Map<string, string>();
  const pending = (answer as { pending?: unknown } | null)?.pending;
  if (!Array.isArray(pending)) return out;
  for (const entry of pending as unknown[]) {
    const { projectId, presetId, command } = (entry ?? {}) as Record<string, unknown>;
    if (typeof projectId === "string" && typeof presetId === "string" && typeof command === "string") {
      out.set(keyOf(projectId, presetId), command);
    }
  }
  return out;
}

export function isAgentWritten(commands: AgentCommands, projectId: string, preset: Pick<LaunchPreset, "id" | "command">): boolean {
  return commands.get(keyOf(projectId, preset.id)) === preset.command;
}

/** Whether any preset of the project carries a command an agent wrote. */
export function hasAgentWritten(commands: AgentCommands, project: Pick<Project, "id" | "presets">): boolean {
  return commands.size > 0 && project.presets.some((preset) => isAgentWritten(commands, project.id, preset));
}
