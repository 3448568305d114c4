import { FitAddon } from "@xterm/addon-fit";
import { SearchAddon } from "@xterm/addon-search";
import { Terminal } from "@xterm/xterm";
import "@xterm/xterm/css/xterm.css";
import { forwardRef, useEffect, useImperativeHandle, useRef } from "react";
import type { Translator } from "@/i18n/translate";
import { errorCode } from "@/shell/bridge";
import { logError, listen } from "@/shell/services";
import { outputRunId, readRunOutputFrom, resizeRun, RUN_OUTPUT_EVENT, sendRunInput } from "@/shell/runs";
import { terminalTheme } from "./terminalTheme";

/** The ring is fetched whole when a tab opens; afterwards output comes in frames' worth. */
const BACKLOG_BYTES = 8 << 20;
// What one frame hands the terminal: as much as it parses and paints within about half a frame
// (the page stays responsive while a run floods), grown and shrunk between these bounds.
const FRAME_BUDGET_MS = 8;
const MIN_FRAME_BYTES = 16 << 10;
const MAX_FRAME_BYTES = 1 << 20;
// Further behind than this, the view jumps to the newest output (the log keeps every byte): a
// flood is better shown as it is now than replayed minutes late.
const SKIP_AHEAD_BYTES = 4 << 20;
const TAIL_BYTES = 256 << 10;

export interface TerminalHandle {
  findNext(text: string): boolean;
  findPrevious(text: string): boolean;
  /** The selection, or everything in the terminal's buffer when nothing is selected. */
  text(): string;
  clear(): void;
  focus(): void;
}

export interface TerminalViewProps {
  runId: string;
  dark: boolean;
  fontFamily: string;
  t: Translator;
}

/**
 * One run's output in a real terminal. Output is pulled, never pushed: the core rings a bell
 * (the run-output event) once, and the view reads what is new at the next animation frame, so
 * a run printing hundreds of megabytes costs the window one read per frame, and runs whose
 * tab is not shown cost nothing. Typing goes to the run, so prompts and Ctrl+C work.
 */
export const TerminalView = forwardRef<TerminalHandle, TerminalViewProps>(function TerminalView({ runId, dark, fontFamily, t }, ref) {
  const hostRef = useRef<HTMLDivElement>(null);
  const terminalRef = useRef<Terminal | null>(null);
  const searchRef = useRef<SearchAddon | null>(null);

  useImperativeHandle(
    ref,
    () => ({
      findNext: (text) => searchRef.current?.findNext(text) ?? false,
      findPrevious: (text) => searchRef.current?.findPrevious(text) ?? false,
      text: () => {
        const terminal = terminalRef.current;
        if (!terminal) return "";
        if (terminal.hasSelection()) return terminal.getSelection();
        const buffer = terminal.buffer.active;
        const lines: string[] = [];
        for (let index = 0; index < buffer.length; index += 1) lines.push(buffer.getLine(index)?.translateToString(true) ?? "");
        while (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
        return lines.join("\n");
      },
      clear: () => terminalRef.current?.clear(),
      focus: () => terminalRef.current?.focus(),
    }),
    [],
  );

  useEffect(() => {
    const host = hostRef.current;
    if (!host) return;
    const terminal = new Terminal({
      allowProposedApi: true,
      convertEol: false,
      cursorBlink: true,
      fontFamily,
      fontSize: 13,
      lineHeight: 1.2,
      scrollback: 10_000,
      theme: terminalTheme(dark),
    });
    const fit = new FitAddon();
    const search = new SearchAddon();
    terminal.loadAddon(fit);
    terminal.loadAddon(search);
    terminal.open(host);
    terminalRef.current = terminal;
    searchRef.current = search;

    let live = true;
    let at = 0;
    let reading = false;
    let again = false;
    let frame = 0;
    let frameBytes = 64 << 10;
    // Resolves once the terminal has parsed what it was given: the next read waits for it, so
    // the page never holds more than one frame's output the terminal has not taken.
    const written = (text: string) => new Promise<void>((done) => terminal.write(text, done));
    const read = async (max: number) => {
      if (!live) return;
      if (reading) {
        // Asked while a read is on its way: read on once it is back.
        again = true;
        return;
      }
      reading = true;
      try {
        const output = await readRunOutputFrom(runId, at, max);
        if (!live) return;
        const started = performance.now();
        if (output.dropped) terminal.write(`\r\n\x1b[2m${t("outputDropped")}\x1b[0m\r\n`);
        if (output.text !== "") await written(output.text);
        if (!live) return;
        const spent = performance.now() - started;
        if (spent > FRAME_BUDGET_MS) frameBytes = Math.max(MIN_FRAME_BYTES, frameBytes / 2);
        else if (spent < FRAME_BUDGET_MS / 2 && output.next - output.from >= frameBytes) frameBytes = Math.min(MAX_FRAME_BYTES, frameBytes * 2);
        at = output.next;
        if (output.total - at > SKIP_AHEAD_BYTES) {
          at = output.total - TAIL_BYTES;
          terminal.write(`\r\n\x1b[2m${t("outputSkipped")}\x1b[0m\r\n`);
        }
        // More is waiting: the next frame reads on.
        if (at < output.total) schedule();
      } catch (error) {
        // A run closed while its output was on the way has nothing more to show: the core has
        // forgotten it, or this view is gone. Anything else is worth a line in the log.
        if (live && errorCode(error) !== "runNotFound") void logError(`reading the output of ${runId}: ${String(error)}`);
      } finally {
        reading = false;
        if (again) {
          again = false;
          schedule();
        }
      }
    };
    const schedule = () => {
      if (frame !== 0 || !live) return;
      frame = requestAnimationFrame(() => {
        frame = 0;
        void read(frameBytes);
      });
    };

    const sendSize = () => {
      try {
        fit.fit();
      } catch {
        return; // not laid out yet
      }
      void resizeRun(runId, { columns: terminal.cols, rows: terminal.rows });
    };
    sendSize();
    const resizing = typeof ResizeObserver === "undefined" ? undefined : new ResizeObserver(() => sendSize());
    resizing?.observe(host);
    const typing = terminal.onData((data) => void sendRunInput(runId, data));
    const unlisten = listen(RUN_OUTPUT_EVENT, (payload) => {
      if (outputRunId(payload) === runId) schedule();
    });
    void read(BACKLOG_BYTES);

    return () => {
      live = false;
      if (frame !== 0) cancelAnimationFrame(frame);
      unlisten();
      typing.dispose();
      resizing?.disconnect();
      terminal.dispose();
      terminalRef.current = null;
      searchRef.current = null;
    };
    // The terminal is made once per run; theme and font changes are applied below.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [runId]);

  useEffect(() => {
    const terminal = terminalRef.current;
    if (!terminal) return;
    terminal.options.theme = terminalTheme(dark);
    terminal.options.fontFamily = fontFamily;
  }, [dark, fontFamily]);

  return <div ref={hostRef} data-testid="run-terminal" data-run-id={runId} className="h-full w-full overflow-hidden px-2 pt-1" />;
});
