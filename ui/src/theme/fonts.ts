import { lookup } from "@/i18n/translate";
import { GEIST_FONT, normalizeInterfaceFont, SYSTEM_FONT, type Language } from "@/model/appearance";
export const FALLBACK_FONT_LABEL = "界面字体";

export interface FontOption {
  /** What `interfaceFont` stores. */
  value: string;
  /** The font-family list applied to the page. */
  stack: string;
}

export const GEIST_OPTION: FontOption = { value: GEIST_FONT, stack: GEIST_FONT };
export const SYSTEM_OPTION: FontOption = { value: SYSTEM_FONT, stack: SYSTEM_FONT };

export function fontEntry(value: unknown): FontOption {
  const normalized = normalizeInterfaceFont(value);
  if (normalized === GEIST_FONT) return GEIST_OPTION;
  if (normalized === SYSTEM_FONT) return SYSTEM_OPTION;
  return { value: normalized, stack: normalized };
}

/** An installed family first, then the system list so missing glyphs still find a font. */
export function installedFontValue(family: string): string {
  return `${JSON.stringify(family)}, ${SYSTEM_FONT}`;
}

export function fontLabel(value: unknown, language: Language): string {
  const normalized = normalizeInterfaceFont(value);
  if (normalized === SYSTEM_FONT) return lookup(language, "systemFont");
  if (normalized === GEIST_FONT) return "Geist";
  const quoted = /"([^"]+)"/.exec(normalized);
  if (quoted) return quoted[1]!;
  const first = normalized.split(",")[0]!.trim();
  return first !== "" ? first : FALLBACK_FONT_LABEL;
}

export interface LabelledFontOption {
  value: string;
  label: string;
}

/**
 * The choices of the font selector: Geist, System, then the installed families (trimmed,
 * blanks and repeats dropped, in Chinese collation order whatever the interface language).
 * A current value matching none of them is put first so the selector can show it.
 */
export function fontSelectorOptions(families: readonly string[], current: unknown, language: Language): LabelledFontOption[] {
  const collator = new Intl.Collator("zh-Hans-CN");
  const names = [...new Set(families.map((family) => family.trim()).filter((family) => family !== ""))].sort(collator.compare);
  const options: LabelledFontOption[] = [
    { value: GEIST_FONT, label: fontLabel(GEIST_FONT, language) },
    { value: SYSTEM_FONT, label: fontLabel(SYSTEM_FONT, language) },
    ...names.map((family) => ({ value: installedFontValue(family), label: family })),
  ];
  const currentValue = normalizeInterfaceFont(current);
  if (!options.some((option) => option.value === currentValue)) {
    options.unshift({ value: currentValue, label: fontLabel(currentValue, language) });
  }
  return options;
}
