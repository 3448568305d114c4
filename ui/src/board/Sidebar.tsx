import { FolderOpenDotIcon, FolderOpenIcon, LayoutGridIcon, type LucideIcon } from "lucide-react";
import { memo, type ReactNode } from "react";
import { ALL_PROJECTS, UNCATEGORIZED, type Selection, type SidebarCounts } from "@/model/selection";
import type { ProjectCategory } from "@/model/types";
import { categoryLabel } from "@/i18n/translate";
import { useTranslation } from "@/i18n/useTranslation";
import { cn } from "@/lib/cn";
import { AppLogo } from "./Logo";

export function Brand({ dark }: { dark: boolean }) {
  const { t } = useTranslation();
  return (
    <div className="flex items-center gap-3 px-2 pt-5 pb-4">
      <AppLogo variant={dark ? "dark" : "light"} size={36} className="rounded-[9px]" />
      <div className="min-w-0">
        <div className="text-[15px] leading-5 font-semibold tracking-[0.08em]">ORVIK</div>
        <div className="truncate text-xs text-muted-foreground">{t("localProjectLauncher")}</div>
      </div>
    </div>
  );
}

export interface SidebarRowProps {
  icon: LucideIcon;
  label: string;
  count: number;
  selected: boolean;
  onSelect(): void;
}

export function SidebarRow({ icon: Icon, label, count, selected, onSelect }: SidebarRowProps) {
  return (
    <button
      type="button"
      onClick={onSelect}
      aria-current={selected ? "true" : undefined}
      className={cn(
        "flex h-10 w-full items-center gap-2.5 rounded-lg px-3 text-left text-sm transition-colors outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50",
        selected
          ? "bg-black/[0.055] font-medium text-foreground dark:bg-white/[0.08]"
          : "text-foreground/80 hover:bg-black/[0.035] dark:hover:bg-white/[0.05]",
      )}
    >
      <Icon className={cn("size-4 shrink-0", selected ? "text-app-accent" : "text-muted-foreground")} aria-hidden="true" />
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {count > 0 && <span className="shrink-0 text-xs text-muted-foreground tabular-nums">{count}</span>}
    </button>
  );
}

export interface CategoryNavProps {
  categories: readonly ProjectCategory[];
  counts: SidebarCounts;
  selection: Selection;
  onSelect(selection: Selection): void;
}

/** "All projects", the categories in stored order, then "uncategorized". */
export const CategoryNav = memo(function CategoryNav({ categories, counts, selection, onSelect }: CategoryNavProps) {
  const { language, t } = useTranslation();
  return (
    <nav className="no-scrollbar flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto py-1" aria-label={t("projects")}>
      <SidebarRow
        icon={LayoutGridIcon}
        label={t("allProjects")}
        count={counts.all}
        selected={selection === ALL_PROJECTS}
        onSelect={() => onSelect(ALL_PROJECTS)}
      />
      {categories.map((category) => (
        <SidebarRow
          key={category.id}
          icon={FolderOpenIcon}
          label={categoryLabel(language, category)}
          count={counts.byCategory.get(category.id) ?? 0}
          selected={selection === category.id}
          onSelect={() => onSelect(category.id)}
        />
      ))}
      <SidebarRow
        icon={FolderOpenDotIcon}
        label={t("uncategorized")}
        count={counts.uncategorized}
        selected={selection === UNCATEGORIZED}
        onSelect={() => onSelect(UNCATEGORIZED)}
      />
    </nav>
  );
});

/** The fixed 220 px column: brand, category list, and a foot for the agent server card. */
export function Sidebar({ dark, children, footer }: { dark: boolean; children: ReactNode; footer?: ReactNode }) {
  return (
    <aside className="flex w-[220px] shrink-0 flex-col">
      <Brand dark={dark} />
      {children}
      {footer && <div className="shrink-0 pt-3">{footer}</div>}
    </aside>
  );
}
