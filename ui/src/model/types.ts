// The persisted configuration record as the core reads and writes it. Optional fields come
// back from the core as null when absent, so they are typed `?: T | null`.

export interface LaunchPreset {
  id: string;
  name: string;
  command: string;
}

export interface Project {
  id: string;
  title: string;
  description: string;
  path: string;
  url: string;
  icon?: string | null;
  iconColor?: string | null;
  editorId?: string | null;
  categoryId?: string | null;
  presets: LaunchPreset[];
  defaultPresetId?: string | null;
  /** Shown first in every view; stored only when true. */
  pinned?: boolean;
}

export interface ProjectCategory {
  id: string;
  name: string;
}

export interface EditorPreset {
  id: string;
  name: string;
  command: string;
  args: string[];
}

export interface TerminalPreset {
  id: string;
  name: string;
  kind: string;
  command: string;
}

export interface TerminalConfig {
  kind: string;
  command: string;
}

export interface AppearanceConfig {
  themeColor: string;
  interfaceFont: string;
  colorMode: string;
  language: string;
}

export interface AppConfig {
  projects: Project[];
  categories: ProjectCategory[];
  editors: EditorPreset[];
  defaultEditorId?: string | null;
  terminals: TerminalPreset[];
  defaultTerminalId?: string | null;
  terminal: TerminalConfig;
  appearance: AppearanceConfig;
  /** A folder whose sub-folders are templates for new project folders; stored only when set. */
  projectTemplatesFolder?: string | null;
  /** The user lets agents start, read and stop runs; stored only when true. */
  agentRunsAllowed?: boolean;
}

/** A folder found among dropped paths. */
export interface DirInfo {
  path: string;
  name: string;
}

export interface InstalledFontFamily {
  family: string;
  aliases: string[];
}

export interface McpStatus {
  name: string;
  available: boolean;
  address: string;
  url: string;
  configJson: Record<string, unknown>;
  error?: string | null;
  /** The usual port is held by another user's program, so the address moved (agents set up for it would reach that program). */
  portTakenByOtherUser?: boolean;
}
