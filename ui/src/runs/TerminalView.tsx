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

/**
 * The lines the terminal keeps; a tab that opens asks for no more than these. Each line costs
 * the page three words per column whatever it holds (about 2 KB at 160 columns): ten thousand
 * lines held 20 MB per tab, and with the rest of a flood kept the page's memory well above the
 * ring it shows. The log keeps every line, and "open log" shows them all.
 */
const SCROLLBACK_LINES = 1_000;
/** When a tab opens, the ring's newest lines (a ring is 4 MiB). */
const BACKLOG_BYTES = 4 << 20;
// What one frame hands the terminal: as much as it parses within about a quarter of a frame,
// so the page stays responsive while a run floods (and the flood itself takes the cores). How
// much that is depends on the output (a line costs the terminal more than a character), so it
// is measured and adjusted between bounds. The upper one keeps what the page takes in a second
// to what it can show: a run printing faster is flooding.
const FRAME_BUDGET_MS = 4;
const MIN_FRAME_BYTES = 1 << 10;
const MAX_FRAME_BYTES = 64 << 10;
// The terminal takes at most this much text at once: between pieces it lets the page paint.
const PIECE_CHARS = 64 << 10;
// Further behind than this many frames' worth (about what the scrollback holds, or more), the
// view jumps to the newest lines (the log keeps every byte): a flood is better shown as it is
// now than replayed minutes late, and what it skips would have scrolled away unseen.
const CATCH_UP_FRAMES = 8;
// While a run floods, the view shows its newest lines, at least this many (and twice what the
// screen holds), five times a second: a flood is a blur at any rate, and every read costs the
// page garbage to collect.
const FLOOD_LINES = 50;
const FLOOD_READ_GAP_MS = 200;
const FRAME_MS = 1000 / 60;
const SKIP_NOTE_GAP_MS = 1000;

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
      scrollback: SCROLLBACK_LINES,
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
    let frameBytes = 16 << 10;
    // Flooding: the run fell behind by more than the view catches up with, and goes on printing
    // more between two reads than the view takes in one. Until it slows down, each read takes
    // only the newest lines, so a run printing hundreds of megabytes costs the page a screenful
    // a frame rather than all it printed (the terminal parsing it all kept the page's memory a
    // hundred megabytes up). One note says so per stretch of skipping (skips less than a second
    // apart), not one per frame.
    let flooding = false;
    let lastTotal = 0;
    let lastRead = -Infinity;
    let pacing = 0;
    let lastSkip = -Infinity;
    // Resolves once the terminal has parsed what it was given: the next read waits for it, so
    // the page never holds more than one frame's output the terminal has not taken.
    const written = (text: string) =>
      new Promise<void>((done) => {
        for (let start = 0; start < text.length; start += PIECE_CHARS) {
          const last = start + PIECE_CHARS >= text.length;
          terminal.write(text.slice(start, start + PIECE_CHARS), last ? done : undefined);
        }
      });
    const note = (key: "outputDropped" | "outputSkipped") => terminal.write(`\r\n\x1b[2m${t(key)}\x1b[0m\r\n`);
    const read = async (backlog: boolean) => {
      if (!live) return;
      if (reading) {
        // Asked while a read is on its way: read on once it is back.
        again = true;
        return;
      }
      reading = true;
      try {
        const max = backlog ? BACKLOG_BYTES : frameBytes;
        const lines = backlog ? SCROLLBACK_LINES : flooding ? Math.max(terminal.rows * 2, FLOOD_LINES) : undefined;
        const output = await readRunOutputFrom(runId, at, max, lines);
        if (!live) return;
        const started = performance.now();
        if (output.dropped || (backlog && output.from > at)) note("outputDropped");
        else if (output.from > at) {
          if (started - lastSkip > SKIP_NOTE_GAP_MS) note("outputSkipped");
          lastSkip = started;
        }
        // What the run printed since the last read, per frame.
        const printed = ((output.total - lastTotal) * FRAME_MS) / Math.max(FRAME_MS, started - lastRead);
        lastTotal = output.total;
        lastRead = started;
        if (output.text !== "") await written(output.text);
        if (!live) return;
        const spent = performance.now() - started;
        const full = output.next - output.from >= frameBytes;
        if (!backlog && spent > FRAME_BUDGET_MS) frameBytes = Math.max(MIN_FRAME_BYTES, Math.floor((frameBytes * FRAME_BUDGET_MS) / spent));
        else if (!backlog && spent < FRAME_BUDGET_MS / 2 && full) frameBytes = Math.min(MAX_FRAME_BYTES, frameBytes * 2);
        const moved = output.next > at;
        at = output.next;
        const behind = output.total - at;
        if (flooding) flooding = printed > frameBytes;
        else if (behind > frameBytes * CATCH_UP_FRAMES) flooding = true;
        // More is waiting: the next frame reads on. A read that took nothing (the core holds
        // back the start of a character until its end arrives) waits for the core's next bell
        // instead of asking again every frame.
        if (behind > 0 && moved) schedule();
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
      if (frame !== 0 || pacing !== 0 || !live) return;
      const wait = flooding ? lastRead + FLOOD_READ_GAP_MS - performance.now() : 0;
      if (wait > 0) {
        pacing = window.setTimeout(() => {
          pacing = 0;
          schedule();
        }, wait);
        return;
      }
      frame = requestAnimationFrame(() => {
        frame = 0;
        void read(false);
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
    void read(true);

    return () => {
      live = false;
      if (frame !== 0) cancelAnimationFrame(frame);
      if (pacing !== 0) window.clearTimeout(pacing);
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

  // Size and layout containment make the terminal its own layout root: without it, every
  // frame the terminal draws costs layout and painting well beyond it, which a flood of output
  // turns into a stuttering page.
  return <div ref={hostRef} data-testid="run-terminal" data-run-id={runId} className="h-full w-full overflow-hidden px-2 pt-1 [contain:strict]" />;
});
