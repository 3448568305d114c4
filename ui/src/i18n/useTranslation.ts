import { useContext, useMemo } from "react";
import { AppContext } from "@/config/context";
import { createTranslator, normalizeLanguage, type Language, type Translator } from "./translate";

export interface TranslationContext {
  language: Language;
  t: Translator;
}

/**
 * Texts in the language of the applied configuration, or in `languageOverride` (the settings
 * dialog shows its texts in the language of its unsaved draft). Outside the configuration
 * provider — in isolated component tests, for example — texts are Chinese.
 */
export function useTranslation(languageOverride?: string): TranslationContext {
  const app = useContext(AppContext);
  const language = normalizeLanguage(languageOverride ?? app?.config.appearance?.language);
  return useMemo(() => ({ language, t: createTranslator(language) }), [language]);
}
