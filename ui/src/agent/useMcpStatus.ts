import { useEffect, useState } from "react";
import { failureStatus } from "@/model/mcp";
import type { McpStatus } from "@/model/types";
import { errorMessage } from "@/shell/bridge";
import { getMcpStatus } from "@/shell/commands";

export const STATUS_INTERVAL_MS = 5000;

/**
 * The agent server's status, asked for once at mount and then every five seconds on a fixed
 * timer — a request does not wait for the one before. A failed request holds the failure
 * status. Answers that arrive after a newer answer, or after unmount, are dropped.
 */
export function useMcpStatus(fetchStatus: () => Promise<McpStatus> = getMcpStatus, intervalMs = STATUS_INTERVAL_MS): McpStatus | undefined {
  const [status, setStatus] = useState<McpStatus | undefined>(undefined);

  useEffect(() => {
    let live = true;
    let sent = 0;
    let newestShown = 0;
    const request = () => {
      const number = ++sent;
      const settle = (next: McpStatus) => {
        if (!live || number < newestShown) return;
        newestShown = number;
        setStatus(next);
      };
      fetchStatus().then(settle, (error: unknown) => settle(failureStatus(errorMessage(error))));
    };
    request();
    const timer = setInterval(request, intervalMs);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [fetchStatus, intervalMs]);

  return status;
}
