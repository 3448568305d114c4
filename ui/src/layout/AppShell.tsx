import { FolderOpenIcon, LayoutGridIcon } from "lucide-react";
import { useMemo, useState, type ReactNode } from "react";
import { useApp } from "@/config/context";
import { useFolderDrop } from "@/config/folderDrop";
import { useTranslation } from "@/i18n/useTranslation";
import { isDarkMode } from "@/theme/theme";
import { MainPanel } from "./MainPanel";
import { CategoryNav, Sidebar } from "./Sidebar";
import {
  ALL_PROJECTS,
  selectedCategoryId,
  selectionTitle,
  sidebarCounts,
  visibleProjects,
  type Selection,
} from "./selection";

export interface AppShellProps {
  /** Content of the main panel for the current selection. */
  children?: (selection: Selection) => ReactNode;
  /** Right side of the main panel's header. */
  actions?: ReactNode;
  /** The agent server card at the foot of the sidebar. */
  sidebarFooter?: ReactNode;
}

/** The whole window: sidebar and main panel in a full-height row, 16 px from the edges. */
export function AppShell({ children, actions, sidebarFooter }: AppShellProps) {
  const { config } = useApp();
  const { language } = useTranslation();
  const [selection, setSelection] = useState<Selection>(ALL_PROJECTS);
  const dark = isDarkMode(config.appearance.colorMode);

  useFolderDrop(selectedCategoryId(selection, config.categories));

  const counts = useMemo(() => sidebarCounts(config.projects), [config.projects]);
  const visibleCount = useMemo(() => visibleProjects(config.projects, selection).length, [config.projects, selection]);
  const TitleIcon = selection === ALL_PROJECTS ? LayoutGridIcon : FolderOpenIcon;

  return (
    <div className="flex h-full flex-col overflow-hidden bg-page text-foreground">
      <div className="flex min-h-0 flex-1 gap-4 px-4 pb-4">
        <Sidebar dark={dark} footer={sidebarFooter}>
          <CategoryNav categories={config.categories} counts={counts} selection={selection} onSelect={setSelection} />
        </Sidebar>
        <MainPanel
          actions={actions}
          title={
            <>
              <TitleIcon className="size-[18px] shrink-0 text-app-accent" aria-hidden="true" />
              <h1 className="truncate text-[15px] font-semibold">
                {selectionTitle(language, selection, config.categories, visibleCount)}
              </h1>
            </>
          }
        >
          {children?.(selection)}
        </MainPanel>
      </div>
    </div>
  );
}
