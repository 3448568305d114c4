import { useTranslation } from "@/i18n/useTranslation";
import { TriangleAlertIcon } from "./icons";

/** The small warning beside the title of a project whose folder is not there. */
export function MissingFolderMark() {
  const { t } = useTranslation();
  return (
    <span role="img" aria-label={t("folderMissing")} data-tooltip={t("folderMissing")} className="inline-flex shrink-0 text-amber-500 dark:text-amber-400">
      <TriangleAlertIcon className="size-3.5" aria-hidden="true" />
    </span>
  );
}
