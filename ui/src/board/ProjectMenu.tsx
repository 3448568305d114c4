import { BotIcon, CodeXmlIcon, CopyIcon, ExternalLinkIcon, FolderOpenIcon, PanelBottomIcon, PinIcon, PinOffIcon, PlayIcon, RotateCwIcon, SlidersHorizontalIcon, SquareTerminalIcon } from "lucide-react";
import { useEffect } from "react";
import {
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuGroup,
  DropdownMenuItem,
  DropdownMenuLabel,
  DropdownMenuSeparator,
  DropdownMenuTrigger,
} from "@/components/ui/menu";
import { useTranslation } from "@/i18n/useTranslation";
import { useAgentCommands } from "@/launching/agentCommandStore";
import { isAgentWritten } from "@/model/agentCommands";
import { hasUrl, launchButtonState } from "@/model/projects";
import type { Project } from "@/model/types";
import { EllipsisVerticalIcon } from "./icons";
import type { ProjectActions } from "./useProjectActions";

// Cards and rows carry plain buttons; the board draws the one menu that is open, next to the
// button that asked for it. A screen of cards then costs no menu machinery until a menu opens.

/** A menu a card or row asks the board for. */
export interface MenuRequest {
  /** "more": the "more actions" menu; "launch": the presets of the launch button. */
  kind: "more" | "launch";
  project: Project;
  /** The button that asked; the menu opens at it and gives the focus back to it. */
  anchor: HTMLElement;
  /** Where the focus goes back to instead: the card, when the keyboard opened its menu. */
  returnFocus?: HTMLElement;
  /** Rows have their own edit button, so their menu leaves the edit entry out. */
  withEdit: boolean;
  /** A folder that is not there cannot be shown in the file manager. */
  missing: boolean;
  /** A run of the project is going: the launch menu offers to restart it. */
  live?: boolean;
}

/** The "more actions" button of a card or a list row. */
export function MoreActionsButton({
  project,
  actions,
  withEdit,
  missing = false,
}: {
  project: Project;
  actions: ProjectActions;
  withEdit: boolean;
  missing?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      aria-label={t("moreActions")}
      aria-haspopup="menu"
      data-more-actions
      onClick={(event) => actions.openMenu({ kind: "more", project, anchor: event.currentTarget, withEdit, missing })}
      className="inline-flex size-8 shrink-0 items-center justify-center rounded-md text-muted-foreground transition-colors outline-none hover:bg-accent hover:text-foreground focus-visible:ring-[3px] focus-visible:ring-ring/50 aria-expanded:bg-accent aria-expanded:text-foreground"
    >
      <EllipsisVerticalIcon className="size-4" aria-hidden="true" />
    </button>
  );
}

function MoreActionsItems({ request, actions }: { request: MenuRequest; actions: ProjectActions }) {
  const { t } = useTranslation();
  const { project, withEdit, missing } = request;
  return (
    <>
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
      <DropdownMenuItem onSelect={() => actions.openTerminal(project)}>
        <SquareTerminalIcon aria-hidden="true" />
        {t("openInTerminal")}
      </DropdownMenuItem>
      <DropdownMenuItem onSelect={() => actions.togglePin(project)}>
        {project.pinned ? <PinOffIcon aria-hidden="true" /> : <PinIcon aria-hidden="true" />}
        {project.pinned ? t("unpin") : t("pinToTop")}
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
    </>
  );
}

// Every runnable preset, in the run panel and in a terminal whatever the default terminal is;
// while a run goes, restarting it comes first.
function LaunchItems({ request, actions }: { request: MenuRequest; actions: ProjectActions }) {
  const { t } = useTranslation();
  const { project } = request;
  const presets = launchButtonState(project).menu;
  const agentCommands = useAgentCommands();
  const places = [
    { place: "panel", label: t("runInPanel"), icon: PanelBottomIcon },
    { place: "terminal", label: t("runInTerminal"), icon: SquareTerminalIcon },
  ] as const;
  return (
    <>
      {request.live && (
        <>
          <DropdownMenuItem onSelect={() => actions.restart(project)}>
            <RotateCwIcon className="size-3.5 text-app-accent" aria-hidden="true" />
            {t("restart")}
          </DropdownMenuItem>
          <DropdownMenuSeparator />
        </>
      )}
      {places.map(({ place, label, icon: Icon }, index) => (
        <DropdownMenuGroup key={place}>
          {index > 0 && <DropdownMenuSeparator />}
          <DropdownMenuLabel className="flex items-center gap-1.5 text-xs font-medium text-muted-foreground">
            <Icon className="size-3.5" aria-hidden="true" />
            {label}
          </DropdownMenuLabel>
          {presets.map((preset) => {
            const byAgent = isAgentWritten(agentCommands, project.id, preset);
            return (
              <DropdownMenuItem
                key={preset.id}
                title={preset.command}
                aria-label={byAgent ? `${preset.name}, ${t("agentWrotePreset")}` : preset.name}
                onSelect={() => actions.launch(project, preset.id, place)}
              >
                <PlayIcon className="size-3.5 text-app-accent" aria-hidden="true" />
                <span className="flex min-w-0 flex-col">
                  <span className="flex items-center gap-1.5">
                    <span className="truncate">{preset.name}</span>
                    {byAgent && <BotIcon className="size-3.5 shrink-0 text-amber-600 dark:text-amber-400" aria-label={t("agentWrotePreset")} role="img" />}
                  </span>
                  <span className="max-w-64 truncate font-mono text-[11px] text-muted-foreground">{preset.command}</span>
                </span>
              </DropdownMenuItem>
            );
          })}
        </DropdownMenuGroup>
      ))}
    </>
  );
}

/** The open menu of a card or row, aligned to the right edge of the button that opened it. */
export function ProjectMenu({ request, actions, onClose }: { request: MenuRequest; actions: ProjectActions; onClose(): void }) {
  const { anchor } = request;
  const rect = anchor.getBoundingClientRect();

  useEffect(() => {
    anchor.setAttribute("aria-expanded", "true");
    // The menu stays with its button: scrolling the button away closes it.
    const onScroll = (event: Event) => {
      if (event.target instanceof Node && event.target.contains(anchor)) onClose();
    };
    document.addEventListener("scroll", onScroll, true);
    return () => {
      anchor.removeAttribute("aria-expanded");
      document.removeEventListener("scroll", onScroll, true);
    };
  }, [anchor, onClose]);

  return (
    <DropdownMenu open modal={false} onOpenChange={(open) => !open && onClose()}>
      <DropdownMenuTrigger asChild>
        <span
          aria-hidden="true"
          className="pointer-events-none fixed"
          style={{ left: rect.left, top: rect.top, width: rect.width, height: rect.height }}
        />
      </DropdownMenuTrigger>
      <DropdownMenuContent
        align="end"
        className={request.kind === "launch" ? "max-w-[16rem]" : "min-w-[11rem]"}
        // A press on the button that opened the menu is left to that button, which closes it.
        onPointerDownOutside={(event) => {
          if (event.target instanceof Node && anchor.contains(event.target)) event.preventDefault();
        }}
        onCloseAutoFocus={(event) => {
          event.preventDefault();
          const back = request.returnFocus?.isConnected ? request.returnFocus : anchor;
          if (back.isConnected) back.focus();
        }}
      >
        {request.kind === "launch" ? <LaunchItems request={request} actions={actions} /> : <MoreActionsItems request={request} actions={actions} />}
      </DropdownMenuContent>
    </DropdownMenu>
  );
}
