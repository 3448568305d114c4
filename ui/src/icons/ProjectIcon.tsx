import type { LucideProps } from "lucide-react";
import { cn } from "@/lib/cn";
import { GLYPHS } from "./glyphs";
import { leanSvg } from "./lean";
import type { IconEntry } from "./entries";
import type { ProjectPicture } from "./picture";

/** The outline glyph of a catalogue entry, in the current text colour. */
export function IconGlyph({ entry, ...props }: { entry: IconEntry } & LucideProps) {
  return leanSvg(GLYPHS[entry.name], { strokeWidth: 2, "aria-hidden": "true", "data-icon": entry.name, ...props } as LucideProps);
}

/** A project's picture: its glyph in white on a rounded tile of its colour. */
export function ProjectIconTile({
  picture,
  size = 44,
  className,
}: {
  picture: ProjectPicture;
  size?: number;
  className?: string;
}) {
  return (
    <span
      className={cn("inline-flex shrink-0 items-center justify-center rounded-xl text-white", className)}
      style={{ width: size, height: size, backgroundColor: picture.color }}
      data-icon-color={picture.color}
    >
      <IconGlyph entry={picture.icon} size={Math.round(size * 0.5)} />
    </span>
  );
}
