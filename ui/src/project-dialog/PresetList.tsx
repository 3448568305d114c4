import { PlusIcon, StarIcon, Trash2Icon } from "lucide-react";
import { Tooltip as TooltipPrimitive } from "radix-ui";
import { useState } from "react";
import { Button } from "@/components/ui/button";
import { IconButton } from "@/components/ui/icon-button";
import { Input } from "@/components/ui/input";
import { useTranslation } from "@/i18n/useTranslation";
import { cn } from "@/lib/cn";
import { isBlankText } from "@/model/projects";
import type { LaunchPreset } from "@/model/types";
import { START_PRESET_COMMAND, START_PRESET_NAME } from "./draft";

const ROW = "grid grid-cols-[8.5rem_minmax(0,1fr)_2rem] items-center gap-2";

interface PresetListProps {
  /** The Start preset first, then the additional ones, as stored. */
  presets: LaunchPreset[];
  defaultPresetId: string | null | undefined;
  onAdd(): void;
  onChange(presetId: string, change: Partial<Pick<LaunchPreset, "name" | "command">>): void;
  onRemove(presetId: string): void;
  onClearStart(): void;
  onStartAsDefault(): void;
}

/** The commands section: additional presets first, the Start preset last. */
export function PresetList({ presets, defaultPresetId, onAdd, onChange, onRemove, onClearStart, onStartAsDefault }: PresetListProps) {
  const { t } = useTranslation();
  // Which command field has the focus; its tooltip shows the whole command.
  const [focusedId, setFocusedId] = useState<string | null>(null);
  // Rows present when the dialog opened do not grab the focus; a row the user adds does.
  const [focusNewRow, setFocusNewRow] = useState(false);
  const [start, ...others] = presets;
  const startIsDefault = start !== undefined && start.id === defaultPresetId;

  const add = () => {
    onAdd();
    setFocusNewRow(true);
  };

  const commandField = (preset: LaunchPreset, placeholder: string) => (
    <CommandField
      value={preset.command}
      placeholder={placeholder}
      focused={focusedId === preset.id}
      onFocus={() => setFocusedId(preset.id)}
      onBlur={() => setFocusedId((id) => (id === preset.id ? null : id))}
      onChange={(command) => onChange(preset.id, { command })}
    />
  );

  return (
    <section className="flex flex-col gap-2.5" data-testid="presets">
      <div className="flex items-center justify-between">
        <span className="text-sm font-medium">{t("executeCommand")}</span>
        <Button variant="outline" size="sm" onClick={add}>
          <PlusIcon aria-hidden="true" />
          {t("add")}
        </Button>
      </div>
      <TooltipPrimitive.Provider delayDuration={0}>
        {others.map((preset, index) => (
          <div key={preset.id} className={ROW} data-testid="preset-row">
            <Input
              value={preset.name}
              placeholder={t("inputPlaceholder")}
              aria-label={t("inputPlaceholder")}
              // A row just added takes the focus, so its name can be typed at once.
              autoFocus={focusNewRow && index === others.length - 1}
              onChange={(event) => onChange(preset.id, { name: event.target.value })}
            />
            {commandField(preset, t("commandPlaceholder"))}
            <IconButton label={t("deletePreset")} onClick={() => onRemove(preset.id)}>
              <Trash2Icon aria-hidden="true" />
            </IconButton>
          </div>
        ))}
        {start && (
          <div className={ROW} data-testid="start-row">
            <Button
              variant="outline"
              aria-pressed={startIsDefault}
              className={cn("justify-start gap-2 px-3", startIsDefault ? "border-foreground/45 shadow-xs" : "border-border")}
              onClick={onStartAsDefault}
            >
              <StarIcon
                aria-hidden="true"
                data-default={startIsDefault}
                className={startIsDefault ? "fill-amber-400 text-amber-400" : "text-muted-foreground/70"}
              />
              {START_PRESET_NAME}
            </Button>
            {commandField(start, START_PRESET_COMMAND)}
            <IconButton label={t("clearStartCommand")} onClick={onClearStart}>
              <Trash2Icon aria-hidden="true" />
            </IconButton>
          </div>
        )}
      </TooltipPrimitive.Provider>
    </section>
  );
}

interface CommandFieldProps {
  value: string;
  placeholder: string;
  focused: boolean;
  onFocus(): void;
  onBlur(): void;
  onChange(command: string): void;
}

/**
 * A command line is often longer than its field. While the field has the focus the whole
 * command floats above it. Escape hides it until the field is left or the command changes,
 * so a second Escape still reaches the dialog.
 */
function CommandField({ value, placeholder, focused, onFocus, onBlur, onChange }: CommandFieldProps) {
  const [hidden, setHidden] = useState(false);
  const open = focused && !hidden && !isBlankText(value);
  return (
    <TooltipPrimitive.Root open={open}>
      <TooltipPrimitive.Trigger asChild>
        <Input
          value={value}
          placeholder={placeholder}
          aria-label={placeholder}
          spellCheck={false}
          autoComplete="off"
          className="font-mono text-[13px]"
          onFocus={() => {
            setHidden(false);
            onFocus();
          }}
          onBlur={onBlur}
          onChange={(event) => {
            setHidden(false);
            onChange(event.target.value);
          }}
        />
      </TooltipPrimitive.Trigger>
      <TooltipPrimitive.Portal>
        <TooltipPrimitive.Content
          side="top"
          align="start"
          sideOffset={6}
          hideWhenDetached
          onEscapeKeyDown={() => setHidden(true)}
          data-testid="command-tooltip"
          className="z-50 max-w-[min(36rem,calc(100vw-2rem))] rounded-md bg-primary px-2.5 py-1.5 font-mono text-xs leading-5 whitespace-pre-wrap text-primary-foreground shadow-md wrap-anywhere"
        >
          {value}
        </TooltipPrimitive.Content>
      </TooltipPrimitive.Portal>
    </TooltipPrimitive.Root>
  );
}
