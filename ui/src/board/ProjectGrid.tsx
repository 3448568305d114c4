import { rectSortingStrategy, SortableContext } from "@dnd-kit/sortable";
import { useMemo, useRef, type RefObject } from "react";
import { useWindowedList } from "@/lib/useWindowedList";
import { CARD_HEIGHT, ProjectCard } from "./ProjectCard";
import { COLLECTION_OVERSCAN, itemProps, tabStopIndex, type ProjectCollectionProps } from "./projectItem";
import { useCollectionKeys } from "./useCollectionKeys";
import { useColumns } from "./useColumns";

const GAP = 16;

/**
 * The card grid, 16 px between cards, one to three columns by window width. Only the rows on
 * screen are rendered; each card keeps its place by its position in the list, and its identity
 * by its project, so a search that narrows the grid moves cards instead of rebuilding them.
 * Every visible project is a sortable item, rendered or not, so a drag can land anywhere.
 */
export function ProjectGrid({ scrollRef, projects, ...shown }: ProjectCollectionProps & { scrollRef: RefObject<HTMLElement | null> }) {
  const columns = useColumns();
  const ids = useMemo(() => projects.map((project) => project.id), [projects]);
  const contentRef = useRef<HTMLDivElement>(null);
  const stride = CARD_HEIGHT + GAP;
  const rowCount = Math.ceil(projects.length / columns);
  const { start, end, totalHeight, reveal } = useWindowedList({ scrollRef, contentRef, layout: { count: rowCount, stride, gap: GAP }, overscan: COLLECTION_OVERSCAN });
  const keys = useCollectionKeys({
    projects,
    columns,
    actions: shown.actions,
    containerRef: contentRef,
    reveal: (index) => reveal(Math.floor(index / columns)),
    menuWithEdit: true,
  });
  const width = `calc((100% - ${(columns - 1) * GAP}px) / ${columns})`;

  const card = (index: number) => {
    const project = projects[index]!;
    const row = Math.floor(index / columns);
    const column = index % columns;
    return (
      <ProjectCard
        key={project.id}
        {...itemProps(shown, project, keys.tabStopId)}
        top={row * stride}
        left={column === 0 ? "0px" : `calc(${width} * ${column} + ${column * GAP}px)`}
        width={width}
      />
    );
  };
  const first = start * columns;
  const last = Math.min(projects.length, end * columns);
  const cards = [];
  for (let index = first; index < last; index += 1) cards.push(card(index));
  // The card that holds the focus (or that Tab reaches) stays rendered when it scrolls away.
  const stop = tabStopIndex(projects, keys.tabStopId);
  if (stop >= 0 && (stop < first || stop >= last)) cards.push(card(stop));

  return (
    <div
      ref={contentRef}
      role="list"
      data-columns={columns}
      onKeyDown={keys.onKeyDown}
      onFocus={keys.onFocus}
      className="relative"
      style={{ height: totalHeight }}
    >
      <SortableContext items={ids} strategy={rectSortingStrategy}>
        {cards}
      </SortableContext>
    </div>
  );
}
