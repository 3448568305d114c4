import type { TextKey } from "@/i18n/dictionaries";
import type { Translator } from "@/i18n/translate";
import { findPaletteColor, isCustomColor } from "@/icons/palette";
import { DIALOG_FALLBACK_COLOR, DIALOG_FALLBACK_ICON } from "@/icons/picture";
import { newId } from "@/model/ids";
import { isBlankText } from "@/model/projects";
import type { AppConfig, LaunchPreset, Project } from "@/model/types";

// The project dialog edits a draft `Project` and hands over a whole record on save. Everything
// here is plain data in, data out, so the rules can be checked without rendering the dialog.

export const START_PRESET_NAME = "Start";
export const START_PRESET_COMMAND = "./start.sh";
export const NEW_PROJECT_ICON = DIALOG_FALLBACK_ICON;
export const NEW_PROJECT_COLOR = "blue";

function startPreset(): LaunchPreset {
  return { id: newId(), name: START_PRESET_NAME, command: START_PRESET_COMMAND };
}

/** A fresh project: the robot on blue with one "Start" preset as its default, in no category. */
export function newProjectDraft(): Project {
  const start = startPreset();
  return {
    id: newId(),
    title: "",
    description: "",
    path: "",
    url: "",
    icon: NEW_PROJECT_ICON,
    iconColor: NEW_PROJECT_COLOR,
    presets: [start],
    defaultPresetId: start.id,
  };
}

/**
 * The draft of an existing project: a copy that keeps every field the dialog has no control
 * for (`url`, and anything a newer program wrote), with what the dialog needs filled in — a
 * Start preset to show, a colour from the current palette, an icon, a default preset.
 */
export function draftFromProject(project: Project): Project {
  const presets = (project.presets ?? []).length > 0 ? project.presets.map((preset) => ({ ...preset })) : [startPreset()];
  const storedColor = project.iconColor;
  const iconColor = findPaletteColor(storedColor)?.value ?? (storedColor ? storedColor : NEW_PROJECT_COLOR);
  return {
    ...project,
    presets,
    iconColor,
    icon: project.icon ? project.icon : NEW_PROJECT_ICON,
    defaultPresetId: project.defaultPresetId ? project.defaultPresetId : presets[0]!.id,
  };
}

// ---- Icon colour ---------------------------------------------------------------------------

export type DraftColorKind = "custom" | "palette" | "other";

export function colorKind(iconColor: string | null | undefined): DraftColorKind {
  if (isCustomColor(iconColor)) return "custom";
  return findPaletteColor(iconColor) ? "palette" : "other";
}

/** What the custom colour starts from before the user has picked one in this dialog. */
export function initialLastCustomColor(iconColor: string | null | undefined): string {
  return isCustomColor(iconColor) ? iconColor : DIALOG_FALLBACK_COLOR;
}

/**
 * The colour the draft takes when the custom colour popover opens: the picker always edits a
 * custom colour, starting from what the user sees — the palette colour's own hex, or the last
 * custom colour when the draft holds something the palette does not know.
 */
export function colorOnCustomOpen(iconColor: string | null | undefined, lastCustomColor: string): string {
  if (isCustomColor(iconColor)) return iconColor;
  return findPaletteColor(iconColor)?.accent ?? lastCustomColor;
}

// ---- Presets ------------------------------------------------------------------------------
// The first preset is the Start preset: shown last, never removed. The others are shown first,
// in stored order.

export function additionalPresets(draft: Pick<Project, "presets">): LaunchPreset[] {
  return draft.presets.slice(1);
}

export function withPresetAdded(draft: Project): Project {
  return { ...draft, presets: [...draft.presets, { id: newId(), name: "", command: "" }] };
}

export function withPresetRemoved(draft: Project, presetId: string): Project {
  const start = draft.presets[0];
  if (!start || presetId === start.id) return draft;
  return {
    ...draft,
    presets: draft.presets.filter((preset) => preset.id !== presetId),
    defaultPresetId: draft.defaultPresetId === presetId ? start.id : draft.defaultPresetId,
  };
}

export function withPresetChanged(draft: Project, presetId: string, change: Partial<Pick<LaunchPreset, "name" | "command">>): Project {
  return { ...draft, presets: draft.presets.map((preset) => (preset.id === presetId ? { ...preset, ...change } : preset)) };
}

export function withStartAsDefault(draft: Project): Project {
  const start = draft.presets[0];
  return start ? { ...draft, defaultPresetId: start.id } : draft;
}

// ---- Save ---------------------------------------------------------------------------------

/** "~" and "~/…" with the home folder put in; anything else, or without a home, unchanged. */
export function expandHome(path: string, homeDir: string | null): string {
  if (!homeDir) return path;
  const home = homeDir.replace(/\/+$/, "");
  if (path === "~") return home;
  if (path.startsWith("~/")) return `${home}/${path.slice(2)}`;
  return path;
}

/** The name of a chosen folder, as a title: its last component. */
export function folderTitle(path: string): string {
  const parts = path.split("/").filter((part) => part !== "" && part !== ".");
  const last = parts[parts.length - 1];
  return last === undefined || last === ".." || last === "~" ? "" : last;
}

export type SaveCheck = { ok: true; project: Project } | { ok: false; error: TextKey };

/**
 * The record to store, or the first reason to refuse it. Texts are kept exactly as typed —
 * only the emptiness checks look at trimmed text. Additional rows left entirely blank are
 * dropped without a word; the Start preset always stays.
 */
export function projectForSave(draft: Project, homeDir: string | null = null): SaveCheck {
  if (isBlankText(draft.title)) return { ok: false, error: "projectTitleRequired" };
  if (isBlankText(draft.path)) return { ok: false, error: "projectPathRequired" };
  // A launcher needs to know where the folder is: "~" stands for the home folder, anything
  // else must be absolute.
  const path = expandHome(draft.path, homeDir);
  if (!path.trim().startsWith("/")) return { ok: false, error: "folderNotAbsolute" };
  const [start, ...others] = draft.presets;
  if (others.some((preset) => isBlankText(preset.name) && !isBlankText(preset.command))) {
    return { ok: false, error: "presetNameRequired" };
  }
  const kept = others.filter((preset) => !isBlankText(preset.name) || !isBlankText(preset.command));
  const presets = start ? [start, ...kept] : kept;
  const defaultPresetId = presets.some((preset) => preset.id === draft.defaultPresetId)
    ? draft.defaultPresetId
    : presets[0]?.id;

  const project: Project = { ...draft, path, presets, defaultPresetId };
  // Absent choices are left out rather than written as empty values.
  if (project.categoryId === null || project.categoryId === undefined) delete project.categoryId;
  if (project.editorId === null || project.editorId === undefined) delete project.editorId;
  if (project.defaultPresetId === undefined) delete project.defaultPresetId;
  return { ok: true, project };
}

// ---- Drop-downs ---------------------------------------------------------------------------
// Select values are prefixed so no stored id can collide with the fixed entries. A draft that
// names something no longer there shows the fixed entry's text under a value of its own, so
// that choosing the fixed entry is still a change and clears the stale id.

export const NO_CATEGORY = "none";
export const GLOBAL_EDITOR = "global";
export const MISSING_CHOICE = "missing";

const CATEGORY_PREFIX = "category:";
const EDITOR_PREFIX = "editor:";

export const categoryValue = (id: string) => `${CATEGORY_PREFIX}${id}`;
export const editorValue = (id: string) => `${EDITOR_PREFIX}${id}`;

export function categoryChoice(draft: Pick<Project, "categoryId">, config: Pick<AppConfig, "categories">): string {
  if (draft.categoryId === null || draft.categoryId === undefined) return NO_CATEGORY;
  const id = draft.categoryId;
  return config.categories.some((category) => category.id === id) ? categoryValue(id) : MISSING_CHOICE;
}

export function editorChoice(draft: Pick<Project, "editorId">, config: Pick<AppConfig, "editors">): string {
  if (draft.editorId === null || draft.editorId === undefined) return GLOBAL_EDITOR;
  const id = draft.editorId;
  return config.editors.some((editor) => editor.id === id) ? editorValue(id) : MISSING_CHOICE;
}

/** The draft after choosing an entry of the drop-down of `field`; its fixed entry removes the field. */
function withChoice(draft: Project, value: string, field: "categoryId" | "editorId", fixed: string, prefix: string): Project {
  if (value === MISSING_CHOICE) return draft;
  if (value === fixed) {
    const { [field]: _removed, ...rest } = draft;
    return rest;
  }
  return { ...draft, [field]: value.slice(prefix.length) };
}

export const withCategoryChoice = (draft: Project, value: string) => withChoice(draft, value, "categoryId", NO_CATEGORY, CATEGORY_PREFIX);
export const withEditorChoice = (draft: Project, value: string) => withChoice(draft, value, "editorId", GLOBAL_EDITOR, EDITOR_PREFIX);

/** "Use global settings (Name)" when the default editor exists and has a name. */
export function globalEditorText(config: Pick<AppConfig, "editors" | "defaultEditorId">, t: Translator): string {
  const id = config.defaultEditorId;
  const editor = id ? config.editors.find((entry) => entry.id === id) : undefined;
  return editor && editor.name !== "" ? t("globalDefaultEditorWithName", { name: editor.name }) : t("globalDefaultEditor");
}
