// The core answers every failure with its own text (mostly Chinese, which agents and logs rely
// on) and, beside it, a stable code with the variable part as its detail. The page words the
// failures it knows in the interface language, and shows the core's text for any other.
import { errorCode, errorMessage, type CoreError } from "@/shell/bridge";
import type { TextKey } from "./dictionaries";
import type { Translator } from "./translate";

/** The page's text of each code whose core text is not already what a user of any language reads. */
export const CORE_ERROR_TEXTS: Readonly<Record<string, TextKey>> = {
  configParseFailed: "errorConfigParseFailed",
  catalogueBusy: "errorCatalogueBusy",
  backupUnreadable: "errorBackupUnreadable",
  backupInvalid: "errorBackupInvalid",
  notABackup: "notABackup",
  folderNotAbsolute: "errorFolderNotAbsolute",
  folderMissing: "errorFolderMissing",
  editorCommandEmpty: "errorEditorCommandEmpty",
  editorStartFailed: "errorEditorStartFailed",
  editorNotConfigured: "editorNotConfigured",
  launchCommandEmpty: "launchCommandEmpty",
  terminalNotFound: "errorTerminalNotFound",
  terminalStartFailed: "errorTerminalNotFound",
  terminalFailed: "errorTerminalFailed",
  desktopEntryUnreadable: "errorDesktopEntryUnreadable",
  fontListFailed: "errorFontListFailed",
  scanFailed: "errorScanFailed",
  projectNotFound: "errorProjectNotFound",
  runStartFailed: "errorRunStartFailed",
  folderNameInvalid: "errorFolderNameInvalid",
  folderExists: "errorFolderExists",
  folderCreateFailed: "errorFolderCreateFailed",
  templateCopyFailed: "errorTemplateCopyFailed",
  gitInitFailed: "errorGitInitFailed",
};

/** What to tell the user of a failure: the page's words for a code it knows, else the text. */
export function describeError(error: unknown, t: Translator): string {
  return describeFailure(errorMessage(error), errorCode(error), (error as Partial<CoreError>).detail ?? "", t);
}

/** The same for a failure the core reported as its parts (a run that could not start). */
export function describeFailure(message: string, code: string, detail: string, t: Translator): string {
  const key = CORE_ERROR_TEXTS[code];
  return key ? t(key, { detail }) : message;
}
