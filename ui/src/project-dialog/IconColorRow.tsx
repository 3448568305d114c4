import { useState } from "react";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { Tooltip } from "@/components/ui/tooltip";
import { ColorPicker } from "@/color-picker/ColorPicker";
import { useTranslation } from "@/i18n/useTranslation";
import { ICON_PALETTE, isCustomColor } from "@/icons/palette";
import { cn } from "@/lib/cn";
import { colorOnCustomOpen } from "./draft";

const CUSTOM_SWATCH_FILL = "conic-gradient(from 90deg, #ef4444, #f59e0b, #22c55e, #06b6d4, #6366f1, #ec4899, #ef4444)";

const swatchBase = "relative size-6 shrink-0 rounded-full border-2 transition-transform outline-none hover:scale-110 focus-visible:ring-[3px] focus-visible:ring-ring/50";
const selectedBorder = "border-foreground";
const unselectedBorder = "border-background outline outline-1 outline-border";

interface IconColorRowProps {
  iconColor: string;
  /** The colour the custom popover opens on when the draft holds no colour it can show. */
  lastCustomColor: string;
  /** A palette value or a custom colour the draft takes. */
  onColor(color: string): void;
  /** A colour made in the colour picker: the draft's colour and the last custom colour. */
  onCustomColor(color: string): void;
}

/** The nine palette swatches and the custom swatch with its colour picker. */
export function IconColorRow({ iconColor, lastCustomColor, onColor, onCustomColor }: IconColorRowProps) {
  const { t } = useTranslation();
  const [customOpen, setCustomOpen] = useState(false);
  const custom = isCustomColor(iconColor);

  const openCustom = (open: boolean) => {
    // The picker edits a custom colour; it starts from the colour the user is looking at.
    if (open && !custom) onColor(colorOnCustomOpen(iconColor, lastCustomColor));
    setCustomOpen(open);
  };

  return (
    <div className="flex flex-wrap items-center justify-center gap-2" data-testid="icon-colors">
      {ICON_PALETTE.map((color) => {
        const selected = iconColor === color.value;
        return (
          <button
            key={color.value}
            type="button"
            aria-label={t("selectColor", { label: t(color.nameKey) })}
            aria-pressed={selected}
            data-color={color.value}
            className={cn(swatchBase, selected ? selectedBorder : unselectedBorder)}
            style={{ backgroundColor: color.accent }}
            onClick={() => onColor(color.value)}
          />
        );
      })}
      <Popover open={customOpen} onOpenChange={openCustom} modal>
        <Tooltip content={t("customColor")}>
          <PopoverTrigger asChild>
            <button
              type="button"
              aria-label={t("customIconColor")}
              aria-pressed={custom}
              data-color="custom"
              className={cn(swatchBase, custom ? selectedBorder : unselectedBorder)}
              style={{ backgroundImage: CUSTOM_SWATCH_FILL }}
            >
              {custom && (
                <span
                  data-testid="custom-color-dot"
                  className="absolute inset-[4px] rounded-full border border-white/70"
                  style={{ backgroundColor: iconColor }}
                />
              )}
            </button>
          </PopoverTrigger>
        </Tooltip>
        <PopoverContent side="bottom" align="center" sideOffset={6} className="w-auto p-3" data-testid="color-popover">
          <ColorPicker value={custom ? iconColor : lastCustomColor} onChange={onCustomColor} />
        </PopoverContent>
      </Popover>
    </div>
  );
}
