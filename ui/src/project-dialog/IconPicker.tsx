import { CheckIcon } from "lucide-react";
import { memo, useCallback, useEffect, useMemo, useRef, useState, type FocusEvent, type KeyboardEvent, type PointerEvent } from "react";
import { Input } from "@/components/ui/input";
import { Popover, PopoverContent, PopoverTrigger } from "@/components/ui/popover";
import { useTranslation } from "@/i18n/useTranslation";
import { filterIcons, type IconEntry } from "@/icons/entries";
import { IconGlyph } from "@/icons/ProjectIcon";
import { cn } from "@/lib/cn";
import { useWindowedList } from "@/lib/useWindowedList";

// The picker shows the whole catalogue (1745 icons). Only the rows in and around the visible
// part of the box are rendered: every row is the same height, so the box can be given its full
// height and the rows placed by position without drawing the others.
export const GRID_COLUMNS = 6;
const CELL_SIZE = 40;
const ROW_PITCH = 44;
// The box is 18rem high; used until the box has been measured (and where nothing is laid out).
const BOX_HEIGHT = 288;
const OVERSCAN_ROWS = 2;
// A cell's name shows after the pointer rests on it; moving on to the next cell shows the
// next name at once.
const HINT_DELAY_MS = 400;
const HINT_WARM_MS = 300;

interface Hint {
  label: string;
  /** Centre of the cell's top edge, relative to the picker. */
  left: number;
  top: number;
}

interface IconPickerProps {
  /** The entry shown on the button and ticked in the grid. */
  current: IconEntry;
  /** The button's fill. */
  color: string;
  onPick(entry: IconEntry): void;
}

/** The round icon button of the dialog and the popover that chooses the icon. */
export function IconPicker({ current, color, onPick }: IconPickerProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);

  const pick = useCallback(
    (entry: IconEntry) => {
      onPick(entry);
      setOpen(false);
    },
    [onPick],
  );

  return (
    // Modal, so that the grid scrolls with the wheel although the dialog locks scrolling
    // everywhere outside itself.
    <Popover open={open} onOpenChange={setOpen} modal>
      <PopoverTrigger asChild>
        <button
          type="button"
          aria-label={t("selectProjectIcon")}
          title={t("selectProjectIcon")}
          data-icon-color={color}
          className="inline-flex size-14 items-center justify-center rounded-full text-white shadow-[0_6px_16px_-6px_rgba(15,23,42,0.45)] ring-offset-2 ring-offset-background transition-[box-shadow,transform] outline-none hover:scale-[1.03] focus-visible:ring-[3px] focus-visible:ring-ring/60"
          style={{ backgroundColor: color }}
        >
          <IconGlyph entry={current} size={28} />
        </button>
      </PopoverTrigger>
      <PopoverContent side="bottom" align="center" sideOffset={6} className="w-[22rem] p-3" data-testid="icon-popover">
        {/* Mounted with the popover, so the filter starts empty at every opening. */}
        <IconGrid current={current} onPick={pick} />
      </PopoverContent>
    </Popover>
  );
}

function IconGrid({ current, onPick }: { current: IconEntry; onPick(entry: IconEntry): void }) {
  const { t } = useTranslation();
  const [filter, setFilter] = useState("");
  const entries = useMemo(() => filterIcons(filter), [filter]);
  const rowCount = Math.ceil(entries.length / GRID_COLUMNS);
  const boxRef = useRef<HTMLDivElement>(null);
  const filterRef = useRef<HTMLInputElement>(null);
  const list = useWindowedList({
    scrollRef: boxRef,
    layout: { count: rowCount, stride: ROW_PITCH, gap: ROW_PITCH - CELL_SIZE },
    overscan: OVERSCAN_ROWS * ROW_PITCH,
    fallbackHeight: BOX_HEIGHT,
    // Open on the current icon: its row sits in the middle of the box from the first paint.
    initialScrollTop: rowTopFor(current.position, BOX_HEIGHT),
  });
  // The one cell reached with Tab: the last one moved to with the arrow keys, else the
  // current icon when the filter shows it, else the first.
  const [movedTo, setMovedTo] = useState<number | null>(null);
  const activeIndex = movedTo ?? Math.max(0, entries.findIndex((entry) => entry.name === current.name));
  const pendingFocus = useRef<number | null>(null);
  const pickerRef = useRef<HTMLDivElement>(null);
  const [hint, setHint] = useState<Hint | null>(null);
  const hintTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const hintHiddenAt = useRef(0);

  // One name tag for the whole grid rather than a tooltip per cell: cells are made and
  // dropped on every scroll and keystroke, and each should cost no more than its button.
  const showHint = (cell: HTMLElement, immediate: boolean) => {
    clearTimeout(hintTimer.current);
    const place = () => {
      const picker = pickerRef.current;
      if (!picker || !cell.isConnected) return;
      const frame = picker.getBoundingClientRect();
      const rect = cell.getBoundingClientRect();
      setHint({ label: cell.dataset.label ?? "", left: rect.left - frame.left + rect.width / 2, top: rect.top - frame.top });
    };
    if (immediate || hint !== null || performance.now() - hintHiddenAt.current < HINT_WARM_MS) place();
    else hintTimer.current = setTimeout(place, HINT_DELAY_MS);
  };
  const hideHint = () => {
    clearTimeout(hintTimer.current);
    if (hint !== null) hintHiddenAt.current = performance.now();
    setHint(null);
  };
  useEffect(() => () => clearTimeout(hintTimer.current), []);

  const cellOf = (target: EventTarget) => (target instanceof Element ? target.closest<HTMLElement>("[data-index]") : null);
  const onGridPointerOver = (event: PointerEvent<HTMLDivElement>) => {
    const cell = cellOf(event.target);
    if (cell) showHint(cell, false);
    else hideHint();
  };
  const onGridFocus = (event: FocusEvent<HTMLDivElement>) => {
    const cell = cellOf(event.target);
    if (cell && cell.matches(":focus-visible")) showHint(cell, true);
  };

  const changeFilter = (text: string) => {
    hideHint();
    setFilter(text);
    setMovedTo(null);
    list.scrollToStart();
  };

  const focusCell = (index: number) => {
    setMovedTo(index);
    pendingFocus.current = index;
    list.reveal(Math.floor(index / GRID_COLUMNS));
    const cell = boxRef.current?.querySelector<HTMLButtonElement>(`[data-index="${index}"]`);
    if (cell) {
      cell.focus();
      pendingFocus.current = null;
    }
  };

  useEffect(() => {
    if (pendingFocus.current === null) return;
    const cell = boxRef.current?.querySelector<HTMLButtonElement>(`[data-index="${pendingFocus.current}"]`);
    if (cell) {
      cell.focus();
      pendingFocus.current = null;
    }
  });

  const onGridKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement;
    const index = Number(target.dataset.index);
    if (!Number.isInteger(index) || entries.length === 0) return;
    const last = entries.length - 1;
    const moves: Record<string, number> = {
      ArrowLeft: index - 1,
      ArrowRight: index + 1,
      ArrowUp: index - GRID_COLUMNS,
      ArrowDown: index + GRID_COLUMNS,
      Home: 0,
      End: last,
    };
    if (!(event.key in moves)) return;
    event.preventDefault();
    const next = moves[event.key]!;
    if (event.key === "ArrowUp" && next < 0) {
      filterRef.current?.focus();
      return;
    }
    focusCell(Math.min(last, Math.max(0, next)));
  };

  const onFilterKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== "ArrowDown" || entries.length === 0) return;
    event.preventDefault();
    focusCell(Math.min(activeIndex, entries.length - 1));
  };

  const rows = [];
  for (let row = list.start; row < list.end; row++) {
    const start = row * GRID_COLUMNS;
    rows.push(
      <div
        key={row}
        className="absolute inset-x-0 grid grid-cols-6 justify-items-center"
        style={{ top: row * ROW_PITCH, height: CELL_SIZE }}
      >
        {entries.slice(start, start + GRID_COLUMNS).map((entry, column) => (
          // Keyed by place, so a new filter or scroll position reuses the cells already there.
          <IconCell
            key={column}
            entry={entry}
            index={start + column}
            selected={entry.name === current.name}
            tabbable={start + column === activeIndex}
            label={t("selectIcon", { label: entry.label })}
            onPick={onPick}
          />
        ))}
      </div>,
    );
  }

  return (
    <div ref={pickerRef} className="relative flex flex-col gap-3">
      <Input
        ref={filterRef}
        value={filter}
        placeholder={t("filterIcons")}
        aria-label={t("filterIcons")}
        spellCheck={false}
        autoComplete="off"
        onChange={(event) => changeFilter(event.target.value)}
        onKeyDown={onFilterKeyDown}
      />
      <div
        ref={boxRef}
        data-testid="icon-grid"
        data-count={entries.length}
        data-filter={filter}
        className="relative h-[18rem] overflow-y-auto overscroll-contain"
        onScroll={hideHint}
        onKeyDown={onGridKeyDown}
        onPointerOver={onGridPointerOver}
        onPointerLeave={hideHint}
        onFocus={onGridFocus}
        onBlur={hideHint}
      >
        {entries.length === 0 ? (
          <div className="flex h-full items-center justify-center text-sm text-muted-foreground">{t("noIconsFound")}</div>
        ) : (
          <div className="relative" style={{ height: list.totalHeight }}>
            {rows}
          </div>
        )}
      </div>
      {hint && (
        <div
          aria-hidden="true"
          data-testid="icon-hint"
          className="pointer-events-none absolute z-10 -translate-x-1/2 -translate-y-full rounded-md bg-primary px-2.5 py-1 text-xs whitespace-nowrap text-primary-foreground shadow-md"
          style={{ left: hint.left, top: hint.top - 6 }}
        >
          {hint.label}
        </div>
      )}
    </div>
  );
}

/** The scroll position that puts the row of `position` in the middle of a box `height` high. */
function rowTopFor(position: number, height: number): number {
  const top = Math.floor(position / GRID_COLUMNS) * ROW_PITCH;
  return Math.max(0, top - Math.round((height - CELL_SIZE) / 2));
}

interface IconCellProps {
  entry: IconEntry;
  index: number;
  selected: boolean;
  tabbable: boolean;
  label: string;
  onPick(entry: IconEntry): void;
}

const IconCell = memo(function IconCell({ entry, index, selected, tabbable, label, onPick }: IconCellProps) {
  return (
    <button
      type="button"
      aria-label={label}
      aria-pressed={selected}
      data-index={index}
      data-icon-name={entry.name}
      data-label={entry.label}
      tabIndex={tabbable ? 0 : -1}
      onClick={() => onPick(entry)}
      className={cn(
        "relative inline-flex size-10 items-center justify-center rounded-lg border outline-none transition-colors focus-visible:ring-[3px] focus-visible:ring-ring/50",
        selected
          ? "border-app-accent bg-app-accent-soft text-app-accent"
          : "border-transparent text-foreground/80 hover:bg-accent hover:text-foreground",
      )}
    >
      <IconGlyph entry={entry} size={20} />
      {selected && (
        <span className="absolute -top-1 -right-1 flex size-4 items-center justify-center rounded-full bg-app-accent text-white ring-2 ring-popover">
          <CheckIcon className="size-2.5" strokeWidth={3} aria-hidden="true" />
        </span>
      )}
    </button>
  );
});
