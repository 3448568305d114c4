import { FolderOpenIcon } from "lucide-react";
import { useId, useMemo, type ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { Input } from "@/components/ui/input";
import { openDialog } from "@/shell/services";
import { ColorSwatches } from "@/color-picker/ColorSwatches";
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from "@/components/ui/select";
import { LANGUAGES, type Translator } from "@/i18n/translate";
import { normalizeLanguage, type Language } from "@/model/appearance";
import type { AppearanceConfig } from "@/model/types";
import { fontEntry, fontSelectorOptions } from "@/theme/fonts";
import { PRESET_COLORS } from "@/theme/presets";
import { themeEntry } from "@/theme/theme";
import { SectionHeading } from "./ExecutableList";

export interface GeneralTabProps {
  t: Translator;
  language: Language;
  appearance: AppearanceConfig;
  families: readonly string[];
  onChange(change: Partial<AppearanceConfig>): void;
  /** The folder of templates for new project folders; "" for none. */
  templatesFolder?: string;
  onTemplatesFolder?(folder: string): void;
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
export function GeneralTab({ t, language, appearance, families, onChange, templatesFolder = "", onTemplatesFolder }: GeneralTabProps) {
  const themeLabelId = useId();
  return (
    <section className="flex flex-col gap-3">
      <SectionHeading title={t("appearance")} />
      <div className="grid grid-cols-[5rem_minmax(0,1fr)] items-center gap-x-4 gap-y-4 rounded-lg border border-border p-4">
        <Field label={t("themeColor")} labelId={themeLabelId}>
          <ColorSwatches
            role="group"
            aria-labelledby={themeLabelId}
            className="py-1"
            presets={PRESET_COLORS}
            value={appearance.themeColor}
            customStart={themeEntry(appearance.themeColor).accent}
            customLabel={t("customThemeColor")}
            language={language}
            onChange={(themeColor) => onChange({ themeColor })}
          />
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
      {onTemplatesFolder && (
        <>
          <SectionHeading title={t("projectTemplates")} />
          <div className="flex flex-col gap-2 rounded-lg border border-border p-4">
            <div className="flex gap-2">
              <Input
                id="project-templates-folder"
                aria-label={t("projectTemplatesFolder")}
                value={templatesFolder}
                placeholder={t("projectTemplatesPlaceholder")}
                spellCheck={false}
                autoComplete="off"
                onChange={(event) => onTemplatesFolder(event.target.value)}
              />
              <Button
                variant="outline"
                onClick={() => {
                  void openDialog({ directory: true, multiple: false }).then((folder) => {
                    if (folder !== null) onTemplatesFolder(folder);
                  });
                }}
              >
                <FolderOpenIcon aria-hidden="true" />
                {t("browse")}
              </Button>
            </div>
            <p className="text-xs text-muted-foreground">{t("projectTemplatesHint")}</p>
          </div>
        </>
      )}
    </section>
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
