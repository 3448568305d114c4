import { ArrowUpDownIcon, ChevronDownIcon, LayoutGridIcon, ListIcon, SearchIcon } from "lucide-react";
import { DropdownMenu, DropdownMenuContent, DropdownMenuRadioGroup, DropdownMenuRadioItem, DropdownMenuTrigger } from "@/components/ui/menu";
import type { TextKey } from "@/i18n/dictionaries";
import { useTranslation } from "@/i18n/useTranslation";
import { cn } from "@/lib/cn";
import { isSortOrder, SORT_ORDERS, type SortOrder } from "@/model/sorting";

const SORT_LABELS: Readonly<Record<SortOrder, TextKey>> = {
  manual: "sortManual",
  recent: "sortRecent",
  name: "sortName",
  used: "sortUsed",
  commit: "sortCommit",
};

export type ViewMode = "card" | "list";

function ViewButton({ active, label, onClick, children }: { active: boolean; label: string; onClick(): void; children: React.ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      data-tooltip={label}
      aria-pressed={active}
      onClick={onClick}
      className={cn(
        "inline-flex size-8 items-center justify-center rounded-md transition-colors outline-none focus-visible:ring-[3px] focus-visible:ring-ring/50",
        active ? "bg-app-accent-soft text-app-accent" : "text-muted-foreground hover:bg-accent hover:text-foreground",
      )}
    >
      {children}
    </button>
  );
}

/** Puts the focus in the board's search field; false when the board shows none. */
export function focusBoardSearch(): boolean {
  const search = document.querySelector<HTMLInputElement>("[data-board-search]");
  search?.focus();
  return search !== null;
}

/** The search field, filtering as typed, and the card/list switch at its right. */
export function SearchBar({
  search,
  onSearch,
  view,
  onView,
  sort = "manual",
  onSort,
}: {
  search: string;
  onSearch(text: string): void;
  view: ViewMode;
  onView(view: ViewMode): void;
  sort?: SortOrder;
  onSort?(sort: SortOrder): void;
}) {
  const { t } = useTranslation();
  return (
    <div className="flex items-center gap-3">
      <label className="relative min-w-0 flex-1">
        <SearchIcon className="pointer-events-none absolute top-1/2 left-3 size-4 -translate-y-1/2 text-muted-foreground" aria-hidden="true" />
        <input
          data-board-search
          type="search"
          value={search}
          onChange={(event) => onSearch(event.target.value)}
          placeholder={t("searchProjects")}
          aria-label={t("searchProjects")}
          spellCheck={false}
          autoComplete="off"
          className="h-9 w-full rounded-lg border border-input bg-background/80 pr-3 pl-9 text-sm transition-[color,box-shadow] outline-none placeholder:text-muted-foreground focus-visible:border-app-accent focus-visible:ring-[3px] focus-visible:ring-app-accent/20 dark:bg-input/30 [&::-webkit-search-cancel-button]:cursor-pointer"
        />
      </label>
      {onSort && (
        // A menu that leaves the rest of the window alone while it is open: a modal one restyles
        // the whole document as it opens and again as it closes, in the same frame that shows
        // the board in its new order.
        <DropdownMenu modal={false}>
          <DropdownMenuTrigger
            aria-label={t("sortOrder")}
            data-testid="sort-order"
            className="flex h-9 shrink-0 items-center gap-1.5 rounded-md border border-input bg-background/80 px-3 text-sm whitespace-nowrap shadow-xs outline-none focus-visible:border-ring focus-visible:ring-[3px] focus-visible:ring-ring/50 dark:bg-input/30"
          >
            <ArrowUpDownIcon className="size-3.5 text-muted-foreground" aria-hidden="true" />
            <span>{t(SORT_LABELS[sort])}</span>
            <ChevronDownIcon className="size-4 opacity-50" aria-hidden="true" />
          </DropdownMenuTrigger>
          <DropdownMenuContent align="end" className="min-w-[var(--radix-dropdown-menu-trigger-width)]">
            <DropdownMenuRadioGroup value={sort} onValueChange={(value) => isSortOrder(value) && onSort(value)}>
              {SORT_ORDERS.map((order) => (
                <DropdownMenuRadioItem key={order} value={order}>
                  {t(SORT_LABELS[order])}
                </DropdownMenuRadioItem>
              ))}
            </DropdownMenuRadioGroup>
          </DropdownMenuContent>
        </DropdownMenu>
      )}
      <div className="flex shrink-0 items-center gap-0.5 rounded-lg border border-border bg-background/80 p-0.5 dark:bg-input/30">
        <ViewButton active={view === "card"} label={t("cardView")} onClick={() => onView("card")}>
          <LayoutGridIcon className="size-4" aria-hidden="true" />
        </ViewButton>
        <ViewButton active={view === "list"} label={t("listView")} onClick={() => onView("list")}>
          <ListIcon className="size-4" aria-hidden="true" />
        </ViewButton>
      </div>
    </div>
  );
}
