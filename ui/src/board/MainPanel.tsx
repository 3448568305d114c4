import type { ReactNode, RefObject } from "react";

export interface MainPanelProps {
  /** Left side of the 48 px header line: the title with its icon. */
  title: ReactNode;
  /** Right side of the header line. */
  actions?: ReactNode;
  /** Lines under the header line that float over the content as well (search, view switch). */
  toolbar?: ReactNode;
  /** The element that scrolls the projects beneath the header. */
  scrollRef?: RefObject<HTMLDivElement | null>;
  /** Along the bottom, under the projects (the run panel); it takes its own height. */
  drawer?: ReactNode;
  children?: ReactNode;
}

/**
 * The rounded, bordered panel beside the sidebar. Its header floats on a translucent, blurred
 * strip over the content, which scrolls beneath it and starts low enough to be clear at rest.
 */
export function MainPanel({ title, actions, toolbar, scrollRef, drawer, children }: MainPanelProps) {
  return (
    <main className="relative flex min-w-0 flex-1 flex-col overflow-hidden rounded-2xl border border-border bg-background dark:bg-card/60">
      <header className="absolute inset-x-0 top-0 z-10 border-b border-border/60 bg-background/75 backdrop-blur-xl dark:bg-card/70">
        <div className="flex h-12 items-center justify-between gap-3 px-5">
          <div className="flex min-w-0 items-center gap-2">{title}</div>
          {actions && <div className="flex shrink-0 items-center gap-1.5">{actions}</div>}
        </div>
        {toolbar && <div className="px-5 pb-3">{toolbar}</div>}
      </header>
      <div ref={scrollRef} data-scroll="board" className="min-h-0 flex-1 overflow-y-auto px-5 pt-32 pb-6">
        {children}
      </div>
      {drawer}
    </main>
  );
}
