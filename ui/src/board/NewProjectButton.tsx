import { ChevronDownIcon, FolderPlusIcon, PlusIcon } from "lucide-react";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuTrigger } from "@/components/ui/menu";
import { useTranslation } from "@/i18n/useTranslation";

/**
 * "新建项目" in the header: the button itself opens the project dialog; its chevron's menu also
 * offers to make a new project folder first.
 */
export function NewProjectButton({ onNewProject, onNewProjectFolder }: { onNewProject(): void; onNewProjectFolder?(): void }) {
  const { t } = useTranslation();
  return (
    <div className="flex h-8 overflow-hidden rounded-lg bg-app-accent text-white">
      <button
        type="button"
        onClick={onNewProject}
        className="flex items-center gap-1.5 pr-2.5 pl-3 text-[13px] font-medium transition-colors outline-none hover:bg-app-accent-hover focus-visible:ring-2 focus-visible:ring-white/60 focus-visible:ring-inset [&_svg]:size-4"
      >
        <PlusIcon aria-hidden="true" />
        {t("newProject")}
      </button>
      {onNewProjectFolder && (
        <>
          <span className="my-1.5 w-px bg-app-accent-divider" aria-hidden="true" />
          <DropdownMenu modal={false}>
            <DropdownMenuTrigger
              aria-label={t("newProjectOptions")}
              className="flex w-7 items-center justify-center transition-colors outline-none hover:bg-app-accent-hover focus-visible:ring-2 focus-visible:ring-white/60 focus-visible:ring-inset"
            >
              <ChevronDownIcon className="size-4" aria-hidden="true" />
            </DropdownMenuTrigger>
            <DropdownMenuContent align="end">
              <DropdownMenuItem onSelect={onNewProject}>
                <PlusIcon aria-hidden="true" />
                {t("newProject")}
              </DropdownMenuItem>
              <DropdownMenuItem onSelect={onNewProjectFolder}>
                <FolderPlusIcon aria-hidden="true" />
                {t("newProjectFolder")}
              </DropdownMenuItem>
            </DropdownMenuContent>
          </DropdownMenu>
        </>
      )}
    </div>
  );
}
