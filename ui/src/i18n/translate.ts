import { enUS, zhCN, type TextKey } from "./dictionaries";
import { DEFAULT_LANGUAGE, normalizeLanguage, type Language } from "@/model/appearance";
import { defaultCategories, LEGACY_TERMINAL_ID, LEGACY_TERMINAL_NAME, PANEL_TERMINAL_ID, PANEL_TERMINAL_NAME, SYSTEM_TERMINAL_ID, SYSTEM_TERMINAL_NAME } from "@/model/defaults";
import type { ProjectCategory, TerminalPreset } from "@/model/types";

export type TextParams = Readonly<Record<string, string | number>>;
export type Translator = (key: TextKey, params?: TextParams) => string;

export const DICTIONARIES: DictionaryRegistry = {
  "zh-CN": zhCN,
  "en-US": enUS,
};

/** The languages offered by the language selector, in display order. */
export const LANGUAGES: ReadonlyArray<{ code: Language; labelKey: TextKey }> = [
  { code: "zh-CN", labelKey: "languageChinese" },
  { code: "en-US", labelKey: "languageEnglish" },
];

export type DictionaryRegistry = Readonly<Record<Language, Readonly<Record<string, string>>>>;

function textOf(registry: DictionaryRegistry, language: Language, key: string): string | undefined {
  const dictionary = registry[language];
  return Object.hasOwn(dictionary, key) ? dictionary[key] : undefined;
}

/**
 * Replaces each `{name}` of the parameters, in the parameters' order, literally — a value that
 * contains `$&` or braces is inserted as it is. Placeholders without a parameter stay.
 */
export function fillPlaceholders(text: string, params?: TextParams): string {
  if (!params) return text;
  let result = text;
  for (const [name, value] of Object.entries(params)) {
    result = result.split(`{${name}}`).join(String(value));
  }
  return result;
}

/**
 * The text of `key` in `language`, falling back to the Chinese text when the language has none
 * (or an empty one), and to the key itself when neither has it.
 */
export function lookupIn(registry: DictionaryRegistry, language: Language, key: string, params?: TextParams): string {
  const own = textOf(registry, language, key);
  const text = own ? own : textOf(registry, DEFAULT_LANGUAGE, key) || key;
  return fillPlaceholders(text, params);
}

export function lookup(language: Language, key: string, params?: TextParams): string {
  return lookupIn(DICTIONARIES, language, key, params);
}

export function createTranslator(language: unknown): Translator {
  const normalized = normalizeLanguage(language);
  return (key, params) => lookup(normalized, key, params);
}

// Records created with a Chinese default name keep it in the file; while they still carry it
// they are shown in the interface language. The texts of the default categories, in their order.
const DEFAULT_CATEGORY_KEYS: readonly TextKey[] = ["categoryOne", "categoryTwo"];

export function categoryLabel(language: Language, category: Pick<ProjectCategory, "id" | "name">): string {
  const index = defaultCategories().findIndex((entry) => entry.id === category.id && entry.name === category.name);
  const key = DEFAULT_CATEGORY_KEYS[index];
  return key ? lookup(language, key) : category.name;
}

export function terminalLabel(language: Language, terminal: Pick<TerminalPreset, "id" | "name">): string {
  if (terminal.id === SYSTEM_TERMINAL_ID || terminal.name === SYSTEM_TERMINAL_NAME) return lookup(language, "systemDefaultTerminal");
  if (terminal.id === LEGACY_TERMINAL_ID && terminal.name === LEGACY_TERMINAL_NAME) return lookup(language, "customTerminal");
  if (terminal.id === PANEL_TERMINAL_ID && terminal.name === PANEL_TERMINAL_NAME) return lookup(language, "runPanelTerminal");
  return terminal.name;
}

/** "全部项目（12）" in Chinese, "All Projects (12)" in English. */
export function titleWithCount(language: Language, title: string, count: number): string {
  return language === "en-US" ? `${title} (${count})` : `${title}\uFF08${count}\uFF09`;
}
