import type { AppConfig, Project } from "./types";

// Whole-record changes. Each returns a new configuration and leaves its input untouched, so
// the caller can save the result and keep showing the old record until the save succeeds.

export function appendProject(config: AppConfig, project: Project): AppConfig {
  return { ...config, projects: [...config.projects, project] };
}

export function replaceProject(config: AppConfig, project: Project): AppConfig {
  return { ...config, projects: config.projects.map((existing) => (existing.id === project.id ? project : existing)) };
}

export function removeProject(config: AppConfig, projectId: string): AppConfig {
  return { ...config, projects: config.projects.filter((project) => project.id !== projectId) };
}

export function withColorMode(config: AppConfig, colorMode: "light" | "dark"): AppConfig {
  return { ...config, appearance: { ...config.appearance, colorMode } };
}

/** The project pinned to the top, or not; an unpinned record carries no pin field at all. */
export function withPinned(config: AppConfig, projectId: string, pinned: boolean): AppConfig {
  return {
    ...config,
    projects: config.projects.map((project) => {
      if (project.id !== projectId) return project;
      if (pinned) return { ...project, pinned: true };
      const { pinned: _dropped, ...rest } = project;
      return rest;
    }),
  };
}
