import { TriangleAlertIcon } from "lucide-react";
import { Component, type ErrorInfo, type ReactNode } from "react";
import { Button } from "@/components/ui/button";
import { Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from "@/components/ui/dialog";
import { useTranslation } from "@/i18n/useTranslation";
import { errorMessage } from "@/shell/bridge";
import { logError } from "@/shell/services";

interface BoundaryProps {
  /** Names the part of the window in the log line. */
  area: string;
  children: ReactNode;
  /** What stands in for the part while it is broken; `reload` mounts it afresh. */
  fallback(props: { error: unknown; reload(): void }): ReactNode;
}

interface BoundaryState {
  error: unknown;
  failed: boolean;
}

/**
 * Keeps a render error in one part of the window from blanking the whole window: React
 * unmounts everything above a throwing component unless a boundary catches it. The error goes
 * to standard error through the shell, and the part shows a short message with a reload.
 */
export class ErrorBoundary extends Component<BoundaryProps, BoundaryState> {
  state: BoundaryState = { error: null, failed: false };

  static getDerivedStateFromError(error: unknown): BoundaryState {
    return { error, failed: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    const stack = error instanceof Error && error.stack ? `\n${error.stack}` : "";
    void logError(`render error in ${this.props.area}: ${errorMessage(error)}${stack}${info.componentStack ?? ""}`);
  }

  private reload = () => this.setState({ error: null, failed: false });

  render() {
    if (this.state.failed) return this.props.fallback({ error: this.state.error, reload: this.reload });
    return this.props.children;
  }
}

function BrokenMessage({ error, onReload }: { error: unknown; onReload(): void }) {
  const { t } = useTranslation();
  return (
    <div role="alert" className="flex flex-col items-center gap-3 text-center">
      <span className="flex size-12 items-center justify-center rounded-full bg-destructive/10 text-destructive">
        <TriangleAlertIcon className="size-6" aria-hidden="true" />
      </span>
      <div className="text-base font-semibold">{t("renderFailedTitle")}</div>
      <p className="max-w-md text-sm text-muted-foreground">{t("renderFailedHint")}</p>
      <code className="max-w-md truncate rounded-md bg-muted px-2 py-1 text-xs text-muted-foreground" title={errorMessage(error)}>
        {errorMessage(error)}
      </code>
      <Button variant="accent" onClick={onReload}>
        {t("reload")}
      </Button>
    </div>
  );
}

/** The board's boundary: the message fills the board's place; the dialogs stay usable. */
export function BoardBoundary({ children }: { children: ReactNode }) {
  return (
    <ErrorBoundary
      area="the board"
      fallback={({ error, reload }) => (
        <main className="flex h-full w-full items-center justify-center bg-background p-8 text-foreground">
          <BrokenMessage error={error} onReload={reload} />
        </main>
      )}
    >
      {children}
    </ErrorBoundary>
  );
}

function BrokenDialog({ error, onReload, onClose }: { error: unknown; onReload(): void; onClose(): void }) {
  const { t } = useTranslation();
  return (
    <Dialog open onOpenChange={(open) => !open && onClose()}>
      <DialogContent aria-describedby={undefined}>
        <DialogHeader>
          <DialogTitle>{t("renderFailedTitle")}</DialogTitle>
        </DialogHeader>
        <div role="alert" className="flex flex-col gap-2 px-6 pb-5 text-sm text-muted-foreground">
          <p>{t("renderFailedHint")}</p>
          <code className="truncate rounded-md bg-muted px-2 py-1 text-xs">{errorMessage(error)}</code>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            {t("close")}
          </Button>
          <Button variant="accent" onClick={onReload}>
            {t("reload")}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

/** A dialog's boundary: a broken dialog becomes a small one that says so and can be closed. */
export function DialogBoundary({ area, onClose, children }: { area: string; onClose(): void; children: ReactNode }) {
  return (
    <ErrorBoundary area={area} fallback={({ error, reload }) => <BrokenDialog error={error} onReload={reload} onClose={onClose} />}>
      {children}
    </ErrorBoundary>
  );
}
