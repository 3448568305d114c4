import { defaultConfig } from "@/model/defaults";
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
