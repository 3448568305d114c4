import { rectSortingStrategy, SortableContext } from "@dnd-kit/sortable";
import { useMemo, useRef } from "react";
import { useTranslation } from "@/i18n/useTranslation";
import { useWindowedList } from "@/lib/useWindowedList";
import { COLLECTION_OVERSCAN, itemProps, tabStopIndex, type ProjectCollectionProps } from "./projectItem";
import { LIST_COLUMNS, ProjectRow, ROW_HEIGHT } from "./ProjectRow";
import { useCollectionKeys } from "./useCollectionKeys";

/**
 * The list view: a bordered box with a header row, whose rows scroll inside it. As in the
 * grid, only the rows on screen are rendered.
 */
export function ProjectList({ projects, ...shown }: ProjectCollectionProps) {
  const { t } = useTranslation();
  const scrollRef = useRef<HTMLDivElement>(null);
  const ids = useMemo(() => projects.map((project) => project.id), [projects]);
  const contentRef = useRef<HTMLDivElement>(null);
  // The last row's bottom border gives way to the box's own: the rows' box is a pixel shorter
  // than its rows and clips that pixel, or the list would scroll by it.
  const layout = { count: projects.length, stride: ROW_HEIGHT, gap: 1 };
  const { start, end, totalHeight, reveal } = useWindowedList({ scrollRef, contentRef, layout, overscan: COLLECTION_OVERSCAN });
  const keys = useCollectionKeys({ projects, columns: 1, actions: shown.actions, containerRef: contentRef, reveal: (index) => reveal(index), menuWithEdit: false });

  const row = (index: number) => {
    const project = projects[index]!;
    return <ProjectRow key={project.id} {...itemProps(shown, project, keys.tabStopId)} top={index * ROW_HEIGHT} />;
  };
  const rows = [];
  for (let index = start; index < end; index += 1) rows.push(row(index));
  // The row that holds the focus (or that Tab reaches) stays rendered when it scrolls away.
  const stop = tabStopIndex(projects, keys.tabStopId);
  if (stop >= 0 && (stop < start || stop >= end)) rows.push(row(stop));

  return (
    <div role="table" aria-label={t("listView")} className="flex max-h-full flex-col overflow-hidden rounded-xl border border-border bg-card">
      <div role="row" className={`${LIST_COLUMNS} h-10 shrink-0 border-b border-border bg-muted/60 text-xs font-medium text-muted-foreground`}>
        <div role="columnheader">{t("projects")}</div>
        <div role="columnheader">{t("path")}</div>
        <div role="columnheader">{t("actions")}</div>
        <div role="columnheader" aria-hidden="true" />
      </div>
      <div ref={scrollRef} className="min-h-0 overflow-y-auto" data-scroll="list">
        <div ref={contentRef} role="rowgroup" className="relative overflow-hidden" style={{ height: totalHeight }} onKeyDown={keys.onKeyDown} onFocus={keys.onFocus}>
          <SortableContext items={ids} strategy={rectSortingStrategy}>
            {rows}
          </SortableContext>
        </div>
      </div>
    </div>
  );
}
