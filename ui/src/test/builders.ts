import { defaultConfig } from "@/model/defaults";
import type { Run } from "@/model/runs";
import type { AppConfig, Project } from "@/model/types";

/** A project record with every field a stored one has: titled by its id, in /p/<id>, with no
 *  presets; `extra` overrides or adds fields. */
export function project(id: string, extra: Partial<Project> = {}): Project {
  return { id, title: id, description: "", path: `/p/${id}`, url: "", presets: [], ...extra };
}

/** The default configuration with `extra` laid over it. */
export function config(extra: Partial<AppConfig> = {}): AppConfig {
  return { ...defaultConfig(), ...extra };
}

/** A run of project `projectId`'s "start" preset as the core reports it, going unless `extra` says otherwise. */
export function run(id: string, projectId: string, extra: Partial<Run> = {}): Run {
  return {
    id,
    projectId,
    presetId: "start",
    presetName: "Start",
    command: "./start.sh",
    folder: `/p/${projectId}`,
    startedBy: "window",
    startedAt: 1_000,
    endedAt: null,
    state: "running",
    exitCode: null,
    signal: null,
    signalName: null,
    error: null,
    errorCode: null,
    errorDetail: null,
    stopping: false,
    logPath: null,
    outputBytes: 0,
    revision: 0,
    ...extra,
  };
}
