import { CodeXmlIcon, CopyIcon, EllipsisVerticalIcon, ExternalLinkIcon, FolderOpenIcon, SlidersHorizontalIcon } from "lucide-react";
import { DropdownMenu, DropdownMenuContent, DropdownMenuItem, DropdownMenuSeparator, DropdownMenuTrigger } from "@/components/ui/menu";
import { useTranslation } from "@/i18n/useTranslation";
import { hasUrl } from "@/model/projects";
import type { Project } from "@/model/types";
import type { ProjectActions } from "./useProjectActions";

/**
 * The "more actions" menu of a card or a list row. Rows have their own edit button, so their
 * menu leaves the edit entry out.
 */
export function ProjectMenu({
  project,
  actions,
  withEdit,
  missing = false,
}: {
  project: Project;
  actions: ProjectActions;
  withEdit: boolean;
  /** A folder that is not there cannot be shown in the file manager. */
  missing?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <DropdownMenu modal={false}>
      <DropdownMenuTrigger
        aria-label={t("moreActions")}
        className="inline-flex size-8 shrink-0 items-center justify-center rounded-md text-muted-foreground transition-colors outline-none hover:bg-accent hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50 data-[state=open]:bg-accent data-[state=open]:text-foreground"
      >
        <EllipsisVerticalIcon className="size-4" aria-hidden="true" />
      </DropdownMenuTrigger>
      <DropdownMenuContent align="end" className="min-w-[11rem]">
        {withEdit && (
          <DropdownMenuItem onSelect={() => actions.edit(project)}>
            <SlidersHorizontalIcon aria-hidden="true" />
            {t("editProject")}
          </DropdownMenuItem>
        )}
        <DropdownMenuItem onSelect={() => actions.openInEditor(project)}>
          <CodeXmlIcon aria-hidden="true" />
          {t("openInEditor")}
        </DropdownMenuItem>
        <DropdownMenuSeparator />
        <DropdownMenuItem onSelect={() => actions.copyPath(project)}>
          <CopyIcon aria-hidden="true" />
          {t("copyProjectPath")}
        </DropdownMenuItem>
        <DropdownMenuItem disabled={missing} onSelect={() => actions.reveal(project)}>
          <FolderOpenIcon aria-hidden="true" />
          {t("revealInFolder")}
        </DropdownMenuItem>
        {hasUrl(project) && (
          <DropdownMenuItem onSelect={() => actions.openUrl(project)}>
            <ExternalLinkIcon aria-hidden="true" />
            {t("openUrl")}
          </DropdownMenuItem>
        )}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
