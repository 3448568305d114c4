import { useCallback, useRef, useState } from "react";
import { toast } from "sonner";
import { useTranslation } from "@/i18n/useTranslation";
import { useLatest } from "@/lib/useLatest";
import { errorMessage } from "@/shell/bridge";
import { openDialog } from "@/shell/services";

/**
 * The folder an import of repositories searches: chosen in the native folder picker, null while
 * no import is open. `choose` keeps its identity, so buttons built from it stay put.
 */
export function useRepoImport(): { root: string | null; choose(): void; close(): void } {
  const { t } = useTranslation();
  const [root, setRoot] = useState<string | null>(null);
  const translate = useLatest(t);
  const picking = useRef(false);

  const choose = useCallback(() => {
    // A second click while the picker is open would stack a second picker.
    if (picking.current) return;
    picking.current = true;
    openDialog({ directory: true })
      .then(
        (path) => {
          if (path) setRoot(path);
        },
        (error) => toast.error(translate.current("selectPathFailed", { error: errorMessage(error) })),
      )
      .finally(() => {
        picking.current = false;
      });
  }, [translate]);

  const close = useCallback(() => setRoot(null), []);
  return { root, choose, close };
}
