import { createContext, createElement, useContext, useMemo, type ReactNode } from "react";
import { normalizeLanguage, type Language } from "@/model/appearance";
import { createTranslator, type Translator } from "./translate";

export interface TranslationContext {
  language: Language;
  t: Translator;
}

// The language of the applied configuration, provided once at the top of the window.
const LanguageContext = createContext<Language | undefined>(undefined);

export function LanguageProvider({ language, children }: { language: unknown; children: ReactNode }) {
  return createElement(LanguageContext.Provider, { value: normalizeLanguage(language) }, children);
}

/**
 * Texts in the language of the applied configuration, or in `languageOverride` (the settings
 * dialog shows its texts in the language of its unsaved draft). Outside a language provider —
 * in isolated component tests, for example — texts are Chinese.
 */
export function useTranslation(languageOverride?: string): TranslationContext {
  const provided = useContext(LanguageContext);
  const language = normalizeLanguage(languageOverride ?? provided);
  return useMemo(() => ({ language, t: createTranslator(language) }), [language]);
}
