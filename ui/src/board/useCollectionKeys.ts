import { useCallback, useLayoutEffect, useRef, useState, type KeyboardEvent, type RefObject } from "react";
import type { Project } from "@/model/types";
import { focusBoardSearch } from "./SearchBar";
import type { ProjectActions } from "./useProjectActions";

export interface CollectionKeysOptions {
  projects: readonly Project[];
  /** Cards per row: arrows up and down move by this many; 1 for the list. */
  columns: number;
  actions: ProjectActions;
  /** The element holding the rendered cards or rows. */
  containerRef: RefObject<HTMLElement | null>;
  /** Brings the card or row at `index` into the rendered, visible range. */
  reveal(index: number): void;
  /** Rows have their own edit button, so their menu leaves the edit entry out. */
  menuWithEdit: boolean;
}

export interface CollectionKeys {
  /** The card that Tab reaches: the one last moved to, else the first. */
  tabStopId: string | undefined;
  onKeyDown(event: KeyboardEvent<HTMLElement>): void;
  /** Follows the focus when a card is clicked or tabbed into. */
  onFocus(event: React.FocusEvent<HTMLElement>): void;
}

/** Whether the focus is somewhere the user put it, outside the cards, rather than on them or nowhere. */
function focusLeft(containerRef: RefObject<HTMLElement | null>): boolean {
  const focused = document.activeElement;
  return focused !== null && focused !== document.body && !containerRef.current?.contains(focused);
}

const itemOf = (target: EventTarget | null) => (target instanceof HTMLElement ? target.closest<HTMLElement>("[data-project-id][data-board-item]") : null);

/**
 * The board by keys: arrows move a focus ring across the cards (rows in the list view), Home
 * and End go to the ends; on a card, Enter launches its default preset, E opens it in the
 * editor, Space opens its menu and Delete asks to delete it. Only the card itself takes these
 * keys, never one of its buttons or a text field.
 */
export function useCollectionKeys({ projects, columns, actions, containerRef, reveal, menuWithEdit }: CollectionKeysOptions): CollectionKeys {
  const [focusedId, setFocusedId] = useState<string | undefined>(undefined);
  const pendingFocus = useRef<string | undefined>(undefined);
  // The card deleted by its key, and where it stood: once it is gone, the focus goes to the card
  // that took its place (or the new last one) rather than to nowhere.
  const deleted = useRef<{ id: string; index: number } | undefined>(undefined);
  const tabStopId = projects.some((project) => project.id === focusedId) ? focusedId : projects[0]?.id;

  useLayoutEffect(() => {
    const gone = deleted.current;
    if (gone === undefined || projects.some((project) => project.id === gone.id)) return;
    deleted.current = undefined;
    const next = projects[Math.min(gone.index, projects.length - 1)];
    if (next === undefined) return;
    // The effect below leaves alone focus the user has taken elsewhere meanwhile.
    pendingFocus.current = next.id;
    setFocusedId(next.id);
  }, [projects]);

  // The board shows no collection once its last card is gone, so this one goes with it. The
  // search field is then where the board's keys begin again, once the card has left the page.
  useLayoutEffect(
    () => () => {
      if (deleted.current === undefined) return;
      queueMicrotask(() => {
        if (!focusLeft(containerRef)) focusBoardSearch();
      });
    },
    [containerRef],
  );

  // The card moved to may only exist once it has been rendered in range. Focus that has gone
  // elsewhere meanwhile (the search field, the run panel) is left there.
  useLayoutEffect(() => {
    const id = pendingFocus.current;
    if (id === undefined) return;
    if (focusLeft(containerRef)) {
      pendingFocus.current = undefined;
      return;
    }
    const element = containerRef.current?.querySelector<HTMLElement>(`[data-board-item][data-project-id="${CSS.escape(id)}"]`);
    if (!element) return;
    pendingFocus.current = undefined;
    element.focus();
  });

  const moveTo = useCallback(
    (index: number) => {
      const project = projects[index];
      if (!project) return;
      const focused = document.activeElement;
      if (!(focused instanceof HTMLElement && focused.dataset.projectId === project.id && focused.hasAttribute("data-board-item"))) pendingFocus.current = project.id;
      setFocusedId(project.id);
      reveal(index);
    },
    [projects, reveal],
  );

  const onKeyDown = (event: KeyboardEvent<HTMLElement>) => {
    const item = itemOf(event.target);
    if (!item || event.target !== item || event.altKey || event.ctrlKey || event.metaKey) return;
    const index = projects.findIndex((project) => project.id === item.dataset.projectId);
    const project = projects[index];
    if (!project) return;
    const moves: Record<string, number> = { ArrowRight: 1, ArrowLeft: -1, ArrowDown: columns, ArrowUp: -columns };
    if (event.key in moves) {
      event.preventDefault();
      const next = index + moves[event.key]!;
      if (next >= 0 && next < projects.length) moveTo(next);
      return;
    }
    // Held down, these would launch, open or ask again and again.
    if (event.repeat && (event.key === "Enter" || event.key === " " || event.key === "Delete" || event.key.toLowerCase() === "e")) {
      event.preventDefault();
      return;
    }
    switch (event.key) {
      case "Home":
        event.preventDefault();
        moveTo(0);
        return;
      case "End":
        event.preventDefault();
        moveTo(projects.length - 1);
        return;
      case "Enter":
        event.preventDefault();
        actions.launch(project);
        return;
      case "e":
      case "E":
        if (event.shiftKey) return;
        event.preventDefault();
        actions.openInEditor(project);
        return;
      case " ": {
        event.preventDefault();
        const anchor = item.querySelector<HTMLElement>("[data-more-actions]");
        if (anchor) actions.openMenu({ kind: "more", project, anchor, returnFocus: item, withEdit: menuWithEdit, missing: item.hasAttribute("data-folder-missing") });
        return;
      }
      case "Delete":
        event.preventDefault();
        if (actions.remove(project)) deleted.current = { id: project.id, index };
        return;
    }
  };

  const onFocus = (event: React.FocusEvent<HTMLElement>) => {
    const item = itemOf(event.target);
    if (item?.dataset.projectId) setFocusedId(item.dataset.projectId);
  };

  return { tabStopId, onKeyDown, onFocus };
}
