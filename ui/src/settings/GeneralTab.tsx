import { useId, useMemo, type ReactNode } from "react";
import { ColorPicker } from "@/color-picker/ColorPicker";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { Tooltip } from "@/components/ui/tooltip";
import { LANGUAGES, type Translator } from "@/i18n/translate";
import { cn } from "@/lib/cn";
import { normalizeLanguage, type Language } from "@/model/appearance";
import type { AppearanceConfig } from "@/model/types";
import { isCustomColor } from "@/theme/colors";
import { fontEntry, fontSelectorOptions } from "@/theme/fonts";
import { PRESET_COLORS } from "@/theme/presets";
import { themeEntry } from "@/theme/theme";
import { SectionHeading } from "./ExecutableList";

const CUSTOM_SWATCH_FILL = "conic-gradient(from 90deg, #ef4444, #f59e0b, #22c55e, #06b6d4, #6366f1, #ec4899, #ef4444)";

const swatchClass = "relative size-6 shrink-0 rounded-full border-2 transition outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50";
const selectedSwatch = "border-foreground";
const unselectedSwatch = "border-background outline outline-1 outline-border";

export interface GeneralTabProps {
  t: Translator;
  language: Language;
  appearance: AppearanceConfig;
  families: readonly string[];
  onChange(change: Partial<AppearanceConfig>): void;
}

function Field({ label, htmlFor, labelId, children }: { label: string; htmlFor?: string; labelId?: string; children: ReactNode }) {
  return (
    <>
      <label htmlFor={htmlFor} id={labelId} className="text-sm text-muted-foreground">
        {label}
      </label>
      <div className="min-w-0">{children}</div>
    </>
  );
}

/** The theme colour, interface font and language of the draft. */
export function GeneralTab({ t, language, appearance, families, onChange }: GeneralTabProps) {
  const themeLabelId = useId();
  return (
    <section className="flex flex-col gap-3">
      <SectionHeading title={t("appearance")} />
      <div className="grid grid-cols-[5rem_minmax(0,1fr)] items-center gap-x-4 gap-y-4 rounded-lg border border-border p-4">
        <Field label={t("themeColor")} labelId={themeLabelId}>
          <ThemeColorRow labelledBy={themeLabelId} t={t} language={language} themeColor={appearance.themeColor} onChange={(themeColor) => onChange({ themeColor })} />
        </Field>
        <Field label={t("interfaceFont")} htmlFor="interface-font">
          <FontSelect
            language={language}
            value={appearance.interfaceFont}
            families={families}
            onChange={(interfaceFont) => onChange({ interfaceFont })}
          />
        </Field>
        <Field label={t("interfaceLanguage")} htmlFor="interface-language">
          <Select value={language} onValueChange={(value) => onChange({ language: normalizeLanguage(value) })}>
            <SelectTrigger id="interface-language" className="max-w-64">
              <SelectValue />
            </SelectTrigger>
            <SelectContent>
              {LANGUAGES.map((entry) => (
                <SelectItem key={entry.code} value={entry.code}>
                  {t(entry.labelKey)}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </Field>
      </div>
    </section>
  );
}

export function ThemeColorRow({
  labelledBy,
  t,
  language,
  themeColor,
  onChange,
}: {
  labelledBy?: string;
  t: Translator;
  language: Language;
  themeColor: string;
  onChange(themeColor: string): void;
}) {
  const custom = isCustomColor(themeColor);

  // The picker starts at the colour in use: a preset becomes its own colour, so the custom
  // swatch is the selected one from the moment the popover opens.
  const openCustom = (open: boolean) => {
    if (open && !custom) onChange(themeEntry(themeColor).accent);
  };

  return (
    <div role="group" aria-labelledby={labelledBy} className="flex flex-wrap items-center gap-2 py-1">
      {PRESET_COLORS.map((preset) => {
        const selected = preset.value === themeColor;
        return (
          <button
            key={preset.value}
            type="button"
            aria-label={t("selectColor", { label: t(preset.nameKey) })}
            aria-pressed={selected}
            className={cn(swatchClass, selected ? selectedSwatch : unselectedSwatch)}
            style={{ backgroundColor: preset.accent }}
            onClick={() => onChange(preset.value)}
          />
        );
      })}
      <Popover onOpenChange={openCustom}>
        <Tooltip content={t("customColor")}>
          <PopoverTrigger asChild>
            <button
              type="button"
              aria-label={t("customThemeColor")}
              aria-pressed={custom}
              className={cn(swatchClass, custom ? selectedSwatch : unselectedSwatch)}
              style={{ backgroundImage: CUSTOM_SWATCH_FILL }}
            >
              {custom && (
                <span
                  data-testid="custom-color-dot"
                  className="absolute inset-1 rounded-full border border-white/70"
                  style={{ backgroundColor: themeColor }}
                />
              )}
            </button>
          </PopoverTrigger>
        </Tooltip>
        <PopoverContent align="center" side="bottom">
          <ColorPicker value={themeColor} onChange={onChange} language={language} />
        </PopoverContent>
      </Popover>
    </div>
  );
}

export function FontSelect({
  language,
  value,
  families,
  onChange,
}: {
  language: Language;
  value: string;
  families: readonly string[];
  onChange(value: string): void;
}) {
  const options = useMemo(() => fontSelectorOptions(families, value, language), [families, value, language]);
  const selected = fontEntry(value).value;
  return (
    <Select
      value={selected}
      onValueChange={(next) => {
        if (next !== "") onChange(next);
      }}
    >
      <SelectTrigger id="interface-font" className="max-w-64">
        <SelectValue />
      </SelectTrigger>
      <SelectContent>
        {options.map((option) => (
          <SelectItem key={option.value} value={option.value} style={{ fontFamily: fontEntry(option.value).stack }}>
            {option.label}
          </SelectItem>
        ))}
      </SelectContent>
    </Select>
  );
}
