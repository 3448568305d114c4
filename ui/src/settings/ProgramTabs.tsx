import type { TextKey } from "@/i18n/dictionaries";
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
  type ChosenExecutable,
  type SettingsDraft,
} from "./draft";
import { ExecutableList, type ExecutableRow } from "./ExecutableList";
import { editorSubtitle, terminalSubtitle } from "./executables";

interface ProgramTabProps {
  t: Translator;
  language: Language;
  draft: SettingsDraft;
  onChange(update: (draft: SettingsDraft) => SettingsDraft): void;
}

/** How the editor list and the terminal list differ: their texts, and how each change is made. */
interface ProgramKind {
  texts: { title: TextKey; placeholder: TextKey; star: TextKey; delete: TextKey };
  add(draft: SettingsDraft, chosen: ChosenExecutable): SettingsDraft;
  choose(draft: SettingsDraft, id: string, chosen: ChosenExecutable): SettingsDraft;
  remove(draft: SettingsDraft, id: string): SettingsDraft;
  makeDefault(draft: SettingsDraft, id: string): SettingsDraft;
}

const EDITORS: ProgramKind = {
  texts: { title: "editorList", placeholder: "chooseEditorExecutable", star: "setDefaultEditor", delete: "deleteEditor" },
  add: addEditor,
  choose: chooseEditor,
  remove: deleteEditor,
  makeDefault: (draft, id) => ({ ...draft, defaultEditorId: id }),
};

const TERMINALS: ProgramKind = {
  texts: { title: "terminalList", placeholder: "chooseTerminalExecutable", star: "setDefaultTerminal", delete: "deleteTerminal" },
  add: addTerminal,
  choose: chooseTerminal,
  remove: deleteTerminal,
  makeDefault: (draft, id) => ({ ...draft, defaultTerminalId: id }),
};

function ProgramList({ kind, t, rows, onChange }: { kind: ProgramKind; rows: ExecutableRow[] } & Pick<ProgramTabProps, "t" | "onChange">) {
  return (
    <ExecutableList
      t={t}
      title={t(kind.texts.title)}
      placeholder={t(kind.texts.placeholder)}
      starLabel={t(kind.texts.star)}
      deleteLabel={t(kind.texts.delete)}
      rows={rows}
      onAdd={(chosen) => onChange((current) => kind.add(current, chosen))}
      onChoose={(id, chosen) => onChange((current) => kind.choose(current, id, chosen))}
      onDelete={(id) => onChange((current) => kind.remove(current, id))}
      onMakeDefault={(id) => onChange((current) => kind.makeDefault(current, id))}
    />
  );
}

export function EditorTab({ t, draft, onChange, resolved }: ProgramTabProps & { resolved: ReadonlyMap<string, string | null> }) {
  const rows = draft.editors.map((editor) => ({
    id: editor.id,
    name: editor.name,
    subtitle: editorSubtitle(editor, resolved),
    isDefault: editor.id === draft.defaultEditorId,
    editable: true,
  }));
  return <ProgramList kind={EDITORS} t={t} rows={rows} onChange={onChange} />;
}

export function TerminalTab({ t, language, draft, onChange, systemTerminal }: ProgramTabProps & { systemTerminal: string | null }) {
  const rows = draft.terminals.map((terminal) => ({
    id: terminal.id,
    name: terminalLabel(language, terminal),
    subtitle: terminalSubtitle(terminal, systemTerminal, t("runPanelSubtitle")),
    isDefault: terminal.id === draft.defaultTerminalId,
    editable: canRemoveTerminal(terminal),
  }));
  return <ProgramList kind={TERMINALS} t={t} rows={rows} onChange={onChange} />;
}
