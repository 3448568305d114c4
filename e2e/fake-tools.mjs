// Stand-ins for a terminal and an editor, put first on PATH by window tests:
// each start writes down how it was started, one file per start, so a test
// can tell what the program ran without any real terminal or editor.

import { chmodSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";

// `x-terminal-emulator` (the first terminal launching looks for) records its
// arguments and the script it is handed; `fake-editor` records its arguments.
export function fakeTools(root) {
  const bin = join(root, "bin");
  const records = join(root, "records");
  mkdirSync(bin);
  mkdirSync(records);
  const terminal = join(bin, "x-terminal-emulator");
  writeFileSync(
    terminal,
    `#!/bin/sh
out="${records}/terminal-$$"
printf '%s\\n' "$@" > "$out.args"
[ "$1" = "-e" ] && cat "$2" > "$out.script"
exit 0
`,
  );
  const editor = join(bin, "fake-editor");
  writeFileSync(editor, `#!/bin/sh\nprintf '%s\\n' "$@" > "${records}/editor-$$.args"\n`);
  chmodSync(terminal, 0o755);
  chmodSync(editor, 0o755);
  return { bin, records };
}

// The contents of the records whose names start with `prefix` and end with `suffix`.
export function recorded(records, prefix, suffix) {
  return readdirSync(records)
    .filter((name) => name.startsWith(prefix) && name.endsWith(suffix))
    .map((name) => readFileSync(join(records, name), "utf8"));
}
