import { FolderOpenIcon, FolderPlusIcon, PlusIcon, SearchXIcon, type LucideIcon } from "lucide-react";
import type { ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { useTranslation } from "@/i18n/useTranslation";
import { cn } from "@/lib/cn";

/** Shown when a search matches nothing (also a search of blanks alone). */
export function NoSearchResults() {
  const { t } = useTranslation();
  return (
    <div className="flex flex-col items-center justify-center rounded-xl border border-border bg-muted/30 px-6 py-14 text-center">
      <SearchXIcon className="mb-3 size-8 text-muted-foreground/70" aria-hidden="true" />
      <h2 className="text-base font-semibold">{t("noSearchResults")}</h2>
      <p className="mt-1.5 text-sm text-muted-foreground">{t("noSearchResultsHint")}</p>
    </div>
  );
}

/** A dashed panel with a badge, a title and a hint, and what can be done here below them. */
function EmptyPanel({ icon: Icon, accent, title, hint, children }: { icon: LucideIcon; accent: boolean; title: string; hint: string; children: ReactNode }) {
  return (
    <div className="flex flex-col items-center justify-center rounded-xl border-2 border-dashed border-border px-6 py-16 text-center">
      <span className={cn("mb-4 flex size-12 items-center justify-center rounded-xl", accent ? "bg-app-accent-soft text-app-accent" : "bg-muted text-muted-foreground")}>
        <Icon className="size-6" aria-hidden="true" />
      </span>
      <h2 className="text-base font-semibold">{title}</h2>
      <p className="mt-1.5 max-w-md text-sm text-muted-foreground">{hint}</p>
      {children}
    </div>
  );
}

/** Shown when the selection holds no project at all; `extra` stands beside its button. */
export function NoProjects({ onCreate, extra }: { onCreate(): void; extra?: ReactNode }) {
  const { t } = useTranslation();
  return (
    <EmptyPanel icon={FolderPlusIcon} accent title={t("noProjects")} hint={t("noProjectsHint")}>
      <div className="mt-5 flex flex-wrap items-center justify-center gap-2">
        <Button variant="accent" onClick={onCreate}>
          <PlusIcon aria-hidden="true" />
          {t("createFirstProject")}
        </Button>
        {extra}
      </div>
    </EmptyPanel>
  );
}

/** Shown when the selected category is empty while others hold projects. */
export function EmptyCategory({ name, onCreate }: { name: string; onCreate(): void }) {
  const { t } = useTranslation();
  return (
    <EmptyPanel icon={FolderOpenIcon} accent={false} title={t("emptyCategory", { name })} hint={t("emptyCategoryHint")}>
      <Button variant="accent" className="mt-5" onClick={onCreate}>
        <PlusIcon aria-hidden="true" />
        {t("createProjectHere")}
      </Button>
    </EmptyPanel>
  );
}
