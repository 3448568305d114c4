import { TriangleAlertIcon } from "lucide-react";
import { Tooltip } from "@/components/ui/tooltip";
import { useTranslation } from "@/i18n/useTranslation";

/** The small warning beside the title of a project whose folder is not there. */
export function MissingFolderMark() {
  const { t } = useTranslation();
  return (
    <Tooltip content={t("folderMissing")}>
      <span role="img" aria-label={t("folderMissing")} className="inline-flex shrink-0 text-amber-500 dark:text-amber-400">
        <TriangleAlertIcon className="size-3.5" aria-hidden="true" />
      </span>
    </Tooltip>
  );
}
