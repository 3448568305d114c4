import { useDndContext, useDroppable } from "@dnd-kit/core";
import { SortableContext, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { forwardRef, memo, useMemo, type ComponentProps, type MouseEvent, type ReactNode } from "react";
import { ALL_PROJECTS, MISSING_FOLDERS, RUNNING_PROJECTS, UNCATEGORIZED, type Selection, type SidebarCounts } from "@/model/selection";
import type { ProjectCategory } from "@/model/types";
import { categoryLabel } from "@/i18n/translate";
import { useTranslation } from "@/i18n/useTranslation";
import { cn } from "@/lib/cn";
import { ALL_PROJECTS_DROP_ID, categoryDropId, categoryRowId, DRAG_KIND, dragKind, translate, UNCATEGORIZED_DROP_ID } from "./drag";
import { AppLogo } from "@/components/ui/logo";
import type { LeanIcon } from "@/icons/lean";
import { ActivityIcon, FolderOpenDotIcon, FolderOpenIcon, FolderXIcon, LayoutGridIcon } from "./icons";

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

export interface SidebarRowProps extends Omit<ComponentProps<"button">, "onSelect"> {
  icon: LeanIcon;
  label: string;
  count: number;
  selected: boolean;
  /** A project dragged over the row would be filed into it. */
  dropTarget?: boolean;
  onSelect(): void;
}

export const SidebarRow = forwardRef<HTMLButtonElement, SidebarRowProps>(function SidebarRow(
  { icon: Icon, label, count, selected, dropTarget = false, onSelect, className, ...props },
  ref,
) {
  return (
    <button
      ref={ref}
      type="button"
      onClick={onSelect}
      aria-current={selected ? "true" : undefined}
      data-drop-target={dropTarget || undefined}
      className={cn(
        "flex h-10 w-full shrink-0 items-center gap-2.5 rounded-lg px-3 text-left text-sm transition-colors outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50",
        selected
          ? "bg-black/[0.055] font-medium text-foreground dark:bg-white/[0.08]"
          : "text-foreground/80 hover:bg-black/[0.035] dark:hover:bg-white/[0.05]",
        dropTarget && "bg-app-accent-soft text-foreground ring-2 ring-app-accent-border ring-inset",
        className,
      )}
      {...props}
    >
      <Icon className={cn("size-4 shrink-0", selected || dropTarget ? "text-app-accent" : "text-muted-foreground")} aria-hidden="true" />
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {count > 0 && <span className="shrink-0 text-xs text-muted-foreground tabular-nums">{count}</span>}
    </button>
  );
});

/** Where a right click in the category list landed. */
export type CategoryMenuRequest = { kind: "blank"; x: number; y: number } | { kind: "category"; categoryId: string; x: number; y: number };

function useProjectDragged(): boolean {
  return dragKind(useDndContext().active) === DRAG_KIND.project;
}

/** A row that a dragged project can be filed into: a drop target while one is over it. */
function useProjectDrop(id: string, data: Record<string, unknown>) {
  const projectDragged = useProjectDragged();
  const { setNodeRef, isOver } = useDroppable({ id, data });
  return { setNodeRef, dropTarget: projectDragged && isOver };
}

/** What every row of the category list shows. */
type RowContent = Pick<SidebarRowProps, "label" | "count" | "selected" | "onSelect">;

function CategoryRow({ category, ...row }: RowContent & { category: ProjectCategory }) {
  const sortable = useSortable({
    id: categoryRowId(category.id),
    data: { type: DRAG_KIND.categoryRow, categoryId: category.id },
    disabled: useProjectDragged(),
  });
  const { setNodeRef, dropTarget } = useProjectDrop(categoryDropId(category.id), { type: DRAG_KIND.category, categoryId: category.id });
  const setRef = (node: HTMLButtonElement | null) => {
    sortable.setNodeRef(node);
    setNodeRef(node);
  };
  return (
    <SidebarRow
      ref={setRef}
      icon={FolderOpenIcon}
      dropTarget={dropTarget}
      {...row}
      data-category-id={category.id}
      {...sortable.listeners}
      style={{
        transform: translate(sortable.transform),
        transition: sortable.transition,
        // The dragged row itself follows the pointer, faded and above its neighbours.
        ...(sortable.isDragging ? { opacity: 0.6, position: "relative", zIndex: 10 } : {}),
      }}
    />
  );
}

function UncategorizedRow(row: RowContent) {
  const { setNodeRef, dropTarget } = useProjectDrop(UNCATEGORIZED_DROP_ID, { type: DRAG_KIND.uncategorized });
  return <SidebarRow ref={setNodeRef} icon={FolderOpenDotIcon} dropTarget={dropTarget} {...row} />;
}

function AllProjectsRow(row: RowContent) {
  const { setNodeRef } = useDroppable({ id: ALL_PROJECTS_DROP_ID, disabled: true });
  return <SidebarRow ref={setNodeRef} icon={LayoutGridIcon} {...row} />;
}

export interface CategoryNavProps {
  categories: readonly ProjectCategory[];
  counts: SidebarCounts;
  /** Projects whose folder is missing; their row shows only while there are some. */
  missingCount?: number;
  /** Projects with a run going; their row shows only while there are some. */
  runningCount?: number;
  selection: Selection;
  onSelect(selection: Selection): void;
  /** A right click on empty space or on a category row; none for the two fixed rows. */
  onCategoryMenu?(request: CategoryMenuRequest): void;
}

/** "All projects", the categories in stored order, then "uncategorized". */
export const CategoryNav = memo(function CategoryNav({
  categories,
  counts,
  missingCount = 0,
  runningCount = 0,
  selection,
  onSelect,
  onCategoryMenu,
}: CategoryNavProps) {
  const { language, t } = useTranslation();
  const sortIds = useMemo(() => categories.map((category) => categoryRowId(category.id)), [categories]);

  const openMenu = (event: MouseEvent<HTMLElement>) => {
    event.preventDefault();
    const row = (event.target as HTMLElement).closest("button");
    const categoryId = row?.getAttribute("data-category-id");
    if (row && !categoryId) return;
    onCategoryMenu?.(
      categoryId ? { kind: "category", categoryId, x: event.clientX, y: event.clientY } : { kind: "blank", x: event.clientX, y: event.clientY },
    );
  };

  return (
    <nav
      className="no-scrollbar flex min-h-0 flex-1 flex-col gap-0.5 overflow-y-auto py-1"
      aria-label={t("projects")}
      onContextMenu={openMenu}
    >
      <AllProjectsRow label={t("allProjects")} count={counts.all} selected={selection === ALL_PROJECTS} onSelect={() => onSelect(ALL_PROJECTS)} />
      <SortableContext items={sortIds} strategy={verticalListSortingStrategy}>
        {categories.map((category) => (
          <CategoryRow
            key={category.id}
            category={category}
            label={categoryLabel(language, category)}
            count={counts.byCategory.get(category.id) ?? 0}
            selected={selection === category.id}
            onSelect={() => onSelect(category.id)}
          />
        ))}
      </SortableContext>
      <UncategorizedRow label={t("uncategorized")} count={counts.uncategorized} selected={selection === UNCATEGORIZED} onSelect={() => onSelect(UNCATEGORIZED)} />
      {runningCount > 0 && (
        <SidebarRow
          icon={ActivityIcon}
          label={t("running")}
          count={runningCount}
          selected={selection === RUNNING_PROJECTS}
          onSelect={() => onSelect(RUNNING_PROJECTS)}
          className={selection === RUNNING_PROJECTS ? undefined : "text-emerald-700 dark:text-emerald-400"}
        />
      )}
      {missingCount > 0 && (
        <SidebarRow
          icon={FolderXIcon}
          label={t("missingFolders")}
          count={missingCount}
          selected={selection === MISSING_FOLDERS}
          onSelect={() => onSelect(MISSING_FOLDERS)}
          className={selection === MISSING_FOLDERS ? undefined : "text-amber-700 dark:text-amber-400"}
        />
      )}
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
