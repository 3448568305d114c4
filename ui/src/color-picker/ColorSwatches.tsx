import { useState, type ComponentProps } from "react";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { Tooltip } from "@/components/ui/tooltip";
import { useTranslation } from "@/i18n/useTranslation";
import { cn } from "@/lib/cn";
import { isCustomColor } from "@/theme/colors";
import type { PresetColor } from "@/theme/presets";
import { ColorPicker } from "./ColorPicker";

const CUSTOM_SWATCH_FILL = "conic-gradient(from 90deg, #ef4444, #f59e0b, #22c55e, #06b6d4, #6366f1, #ec4899, #ef4444)";

const swatchBase = "relative size-6 shrink-0 rounded-full border-2 transition-transform outline-none hover:scale-110 focus-visible:ring-[3px] focus-visible:ring-ring/50";
const selectedBorder = "border-foreground";
const unselectedBorder = "border-background outline outline-1 outline-border";

export interface ColorSwatchesProps extends Omit<ComponentProps<"div">, "onChange"> {
  presets: readonly PresetColor[];
  /** A preset's value, or a custom "#rrggbb" colour. */
  value: string;
  /** The custom colour taken when the picker opens while a preset is chosen, so that the
   *  picker starts from the colour the user is looking at and the custom swatch is the chosen
   *  one while it is open. */
  customStart: string;
  /** The name of the custom swatch. */
  customLabel: string;
  /** A preset chosen, or the custom colour taken as the picker opens. */
  onChange(value: string): void;
  /** A colour made in the picker; `onChange` receives it when this is not given. */
  onCustomColor?(color: string): void;
  /** Language of the control's texts, when it differs from the applied one. */
  language?: string;
  /** Whether the picker's popover keeps the rest of the page out of reach while it is open. */
  modal?: boolean;
}

/** A row of preset swatches, and the custom swatch that opens the colour picker. */
export function ColorSwatches({
  presets,
  value,
  customStart,
  customLabel,
  onChange,
  onCustomColor = onChange,
  language,
  modal = false,
  className,
  ...props
}: ColorSwatchesProps) {
  const { t } = useTranslation(language);
  const [open, setOpen] = useState(false);
  const custom = isCustomColor(value);

  const openPicker = (next: boolean) => {
    if (next && !custom) onChange(customStart);
    setOpen(next);
  };

  return (
    <div className={cn("flex flex-wrap items-center gap-2", className)} {...props}>
      {presets.map((preset) => {
        const selected = value === preset.value;
        return (
          <button
            key={preset.value}
            type="button"
            aria-label={t("selectColor", { label: t(preset.nameKey) })}
            aria-pressed={selected}
            data-color={preset.value}
            className={cn(swatchBase, selected ? selectedBorder : unselectedBorder)}
            style={{ backgroundColor: preset.accent }}
            onClick={() => onChange(preset.value)}
          />
        );
      })}
      <Popover open={open} onOpenChange={openPicker} modal={modal}>
        <Tooltip content={t("customColor")}>
          <PopoverTrigger asChild>
            <button
              type="button"
              aria-label={customLabel}
              aria-pressed={custom}
              data-color="custom"
              className={cn(swatchBase, custom ? selectedBorder : unselectedBorder)}
              style={{ backgroundImage: CUSTOM_SWATCH_FILL }}
            >
              {custom && (
                <span
                  data-testid="custom-color-dot"
                  className="absolute inset-1 rounded-full border border-white/70"
                  style={{ backgroundColor: value }}
                />
              )}
            </button>
          </PopoverTrigger>
        </Tooltip>
        <PopoverContent side="bottom" align="center" className="w-auto" data-testid="color-popover">
          <ColorPicker value={custom ? value : customStart} onChange={onCustomColor} language={language} />
        </PopoverContent>
      </Popover>
    </div>
  );
}
