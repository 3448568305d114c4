/**
 * Keyboard conventions of a desktop window that the web view does not keep by itself.
 *
 * - Ctrl+A (⌘A in a browser on macOS) selects the text of the field being edited. Outside a
 *   text field it does nothing, instead of selecting the whole interface as a web page would.
 * - Ctrl+W and Ctrl+Q close the window, which ends the program. The desktop shell binds them as
 *   accelerators that see real key presses before the page does; a key press that WebKit hands
 *   straight to the page (input synthesised by WebDriver does not pass through the toolkit)
 *   reaches this handler instead and closes the window the same way. Outside the desktop shell
 *   the browser owns these keys.
 */

// Input types whose value is text the user edits, where select-all means "this field".
const TEXT_INPUT_TYPES = new Set(["text", "search", "url", "tel", "email", "password", "number"]);

function isTextField(target: EventTarget | null): boolean {
  if (target instanceof HTMLTextAreaElement) return true;
  if (target instanceof HTMLInputElement) return TEXT_INPUT_TYPES.has(target.type);
  return target instanceof HTMLElement && target.isContentEditable;
}

// The letter a Ctrl chord names: the typed letter on Latin layouts, else the key in its place.
function chordLetter(event: KeyboardEvent): string {
  if (!(event.ctrlKey || event.metaKey) || event.altKey || event.shiftKey) return "";
  if (/^[a-z]$/i.test(event.key)) return event.key.toLowerCase();
  const code = /^Key([A-Z])$/.exec(event.code);
  return code?.[1]?.toLowerCase() ?? "";
}

/** Installs the conventions on the document of `view`; returns the function that removes them. */
export function installShortcuts(view: Window = window): () => void {
  const insideShell = "__ORVIK__" in view;
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.defaultPrevented) return;
    const letter = chordLetter(event);
    if (letter === "a" && !isTextField(event.target)) {
      event.preventDefault();
    } else if ((letter === "w" || letter === "q") && event.ctrlKey && insideShell) {
      event.preventDefault();
      view.close();
    }
  };
  view.document.addEventListener("keydown", onKeyDown);
  return () => view.document.removeEventListener("keydown", onKeyDown);
}
