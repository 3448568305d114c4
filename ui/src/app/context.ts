import { createContext, useContext } from "react";
import type { AppConfig, Project } from "@/model/types";

export interface UpdateOptions {
  /** Save without the "configuration saved" toast. */
  silent?: boolean;
}

export interface AppContextValue {
  config: AppConfig;
  loading: boolean;
  updateConfig(next: AppConfig, options?: UpdateOptions): Promise<void>;
  addProject(project: Project): Promise<void>;
  updateProject(project: Project): Promise<void>;
  deleteProject(projectId: string): Promise<void>;
  refresh(): Promise<void>;
}

export const AppContext = createContext<AppContextValue | null>(null);

export function useApp(): AppContextValue {
  const value = useContext(AppContext);
  if (!value) throw new Error("useApp must be used within AppProvider");
  return value;
}
