import { useEffect, useRef, useState } from "react";
import type { McpStatus } from "@/model/types";
import { getMcpStatus, listInstalledFontFamilies } from "@/shell/commands";
import { appVersion, FALLBACK_VERSION, resolveCommand, systemTerminal } from "@/shell/services";
import { WELL_KNOWN_EDITOR_COMMANDS } from "./executables";

export interface OpeningAnswers {
  version: string;
  /** Installed font family names, as the core lists them. */
  families: string[];
  /** Undefined until the status has arrived, and after a failed request. */
  status: McpStatus | undefined;
  /** The terminal program launching would start here; null when none or not yet known. */
  systemTerminal: string | null;
}

/**
 * What the dialog asks once when it opens: the version, the installed fonts, the agent server's
 * status and the system terminal. Nothing is asked again while it stays open, and answers that
 * arrive after it has closed are dropped.
 */
export function useOpeningRequests(): OpeningAnswers {
  const [version, setVersion] = useState(FALLBACK_VERSION);
  const [families, setFamilies] = useState<string[]>([]);
  const [status, setStatus] = useState<McpStatus | undefined>(undefined);
  const [terminal, setTerminal] = useState<string | null>(null);

  useEffect(() => {
    let open = true;
    void appVersion().then((answer) => {
      if (open) setVersion(answer);
    });
    listInstalledFontFamilies().then(
      (answer) => {
        if (!open || !Array.isArray(answer)) return;
        setFamilies(answer.map((font) => font?.family).filter((family): family is string => typeof family === "string"));
      },
      (error: unknown) => console.error("读取系统字体列表失败", error),
    );
    getMcpStatus().then(
      (answer) => {
        if (open && answer && typeof answer === "object") setStatus(answer);
      },
      // The card shows its fall-backs; the sidebar card reports the failure.
      () => {},
    );
    void systemTerminal().then((answer) => {
      if (open) setTerminal(answer);
    });
    return () => {
      open = false;
    };
  }, []);

  return { version, families, status, systemTerminal: terminal };
}

/**
 * Where each of the default editors' bare commands among `commands` is found on PATH, asked
 * once per command for as long as the dialog is open.
 */
export function useResolvedCommands(commands: readonly string[]): ReadonlyMap<string, string | null> {
  const [resolved, setResolved] = useState<ReadonlyMap<string, string | null>>(() => new Map());
  const asked = useRef(new Set<string>());
  const open = useRef(true);
  const wanted = [...new Set(commands.filter((command) => WELL_KNOWN_EDITOR_COMMANDS.includes(command)))].sort().join("\n");

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  useEffect(() => {
    for (const command of wanted === "" ? [] : wanted.split("\n")) {
      if (asked.current.has(command)) continue;
      asked.current.add(command);
      void resolveCommand(command).then((path) => {
        if (open.current) setResolved((previous) => new Map(previous).set(command, path));
      });
    }
  }, [wanted]);

  return resolved;
}
