import { FolderGit2Icon } from "lucide-react";
import { Button, type ButtonSize } from "@/components/ui/button";
import { useTranslation } from "@/i18n/useTranslation";

/** "从文件夹导入仓库…": the header's small form and the empty board's full-size one. */
export function ImportRepositoriesButton({ onClick, size = "default" }: { onClick(): void; size?: ButtonSize }) {
  const { t } = useTranslation();
  return (
    <Button variant="outline" size={size} onClick={onClick}>
      <FolderGit2Icon aria-hidden="true" />
      {t("importRepositories")}
    </Button>
  );
}
