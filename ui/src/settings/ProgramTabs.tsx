import { terminalLabel, type Translator } from "@/i18n/translate";
import type { Language } from "@/model/appearance";
import {
  addEditor,
  addTerminal,
  canRemoveTerminal,
  chooseEditor,
  chooseTerminal,
  deleteEditor,
  deleteTerminal,
  type SettingsDraft,
} from "./draft";
import { ExecutableList } from "./ExecutableList";
import { editorSubtitle, terminalSubtitle } from "./executables";

interface ProgramTabProps {
  t: Translator;
  language: Language;
  draft: SettingsDraft;
  onChange(update: (draft: SettingsDraft) => SettingsDraft): void;
}

export function EditorTab({ t, draft, onChange, resolved }: ProgramTabProps & { resolved: ReadonlyMap<string, string | null> }) {
  const rows = draft.editors.map((editor) => ({
    id: editor.id,
    name: editor.name,
    subtitle: editorSubtitle(editor, resolved),
    isDefault: editor.id === draft.defaultEditorId,
    editable: true,
  }));
  return (
    <ExecutableList
      t={t}
      title={t("editorList")}
      placeholder={t("chooseEditorExecutable")}
      starLabel={t("setDefaultEditor")}
      deleteLabel={t("deleteEditor")}
      rows={rows}
      onAdd={(chosen) => onChange((current) => addEditor(current, chosen))}
      onChoose={(id, chosen) => onChange((current) => chooseEditor(current, id, chosen))}
      onDelete={(id) => onChange((current) => deleteEditor(current, id))}
      onMakeDefault={(id) => onChange((current) => ({ ...current, defaultEditorId: id }))}
    />
  );
}

export function TerminalTab({ t, language, draft, onChange, systemTerminal }: ProgramTabProps & { systemTerminal: string | null }) {
  const rows = draft.terminals.map((terminal) => ({
    id: terminal.id,
    name: terminalLabel(language, terminal),
    subtitle: terminalSubtitle(terminal, systemTerminal),
    isDefault: terminal.id === draft.defaultTerminalId,
    editable: canRemoveTerminal(terminal),
  }));
  return (
    <ExecutableList
      t={t}
      title={t("terminalList")}
      placeholder={t("chooseTerminalExecutable")}
      starLabel={t("setDefaultTerminal")}
      deleteLabel={t("deleteTerminal")}
      rows={rows}
      onAdd={(chosen) => onChange((current) => addTerminal(current, chosen))}
      onChoose={(id, chosen) => onChange((current) => chooseTerminal(current, id, chosen))}
      onDelete={(id) => onChange((current) => deleteTerminal(current, id))}
      onMakeDefault={(id) => onChange((current) => ({ ...current, defaultTerminalId: id }))}
    />
  );
}
