// Preset commands agents wrote (see model/agentCommands), followed for the window's life: loaded
// at the start and again whenever the catalogue changes behind the page. A launch of such a
// command from the window first shows it and asks; running it approves it.
import { createStore } from "@/lib/store";
import { isAgentWritten, NO_AGENT_COMMANDS, readAgentCommands, type AgentCommands } from "@/model/agentCommands";
import type { LaunchPreset, Project } from "@/model/types";
import { approveAgentCommand, loadAgentCommands } from "@/shell/agentCommands";
import { CONFIG_UPDATED_EVENT, listen } from "@/shell/services";

const store = createStore<AgentCommands>(NO_AGENT_COMMANDS);
export const agentCommandsSnapshot = store.get;
export const useAgentCommands = store.use;

export async function reloadAgentCommands(): Promise<void> {
  try {
    store.set(readAgentCommands(await loadAgentCommands()));
  } catch {
    // The notes could not be read: keep what was known rather than forget every mark.
  }
}

/** Loads the notes and follows every change of the catalogue; returns the end of following. */
export function followAgentCommands(): () => void {
  void reloadAgentCommands();
  return listen(CONFIG_UPDATED_EVENT, () => void reloadAgentCommands());
}

/** The question the window shows, with the command, while a launch waits for the answer. */
export interface AgentCommandQuestion {
  project: Project;
  preset: LaunchPreset;
  answer: (run: boolean) => void;
}

const questions = createStore<AgentCommandQuestion | null>(null);
export const useAgentCommandQuestion = questions.use;

/**
 * Whether the preset may run now: at once unless an agent wrote its command; then only once
 * the user has seen the command and chosen to run it, which trusts it from then on.
 */
export async function mayRun(project: Project, preset: LaunchPreset): Promise<boolean> {
  if (!isAgentWritten(store.get(), project.id, preset)) return true;
  // A question still open for another launch is answered "no": one question at a time.
  questions.get()?.answer(false);
  const run = await new Promise<boolean>((resolve) => {
    questions.set({
      project,
      preset,
      answer: (choice) => {
        questions.set(null);
        resolve(choice);
      },
    });
  });
  if (!run) return false;
  try {
    await approveAgentCommand(project.id, preset.id, preset.command);
  } finally {
    await reloadAgentCommands();
  }
  return true;
}

export function resetAgentCommands() {
  store.set(NO_AGENT_COMMANDS);
  questions.set(null);
}
