// The plant's script editor, loaded on demand with the code editor: only the editor API, the
// TypeScript and JavaScript language support and the two workers.
import * as monaco from "monaco-editor/editor/editor.api";
import "monaco-editor/languages/definitions/typescript/register";
import "monaco-editor/languages/definitions/javascript/register";
import {
  javascriptDefaults,
  ModuleKind,
  ModuleResolutionKind,
  ScriptTarget,
  typescriptDefaults,
} from "monaco-editor/language/typescript/monaco.contribution";
import EditorWorker from "monaco-editor/editor/editor.worker?worker";
import TypeScriptWorker from "monaco-editor/language/typescript/ts.worker?worker";
import { createEffect, createSignal, on, onCleanup, onMount, Show, type JSX } from "solid-js";
import { Button, Dialog, InputSelect, InputText, useIsMounted } from "@vantrel/plinthkit";
import { currentRelease, newFileProblem, type PluginRelease, type ScriptProject } from "./model";
import { modelBase, syncModels, type ModelHost } from "./scriptModels";
import { applyScriptEditorTheme } from "./script-editor-theme";
import styles from "./RuntimeAgents.module.css";

self.MonacoEnvironment = {
  getWorker: (_id: string, label: string) =>
    label === "typescript" || label === "javascript" ? new TypeScriptWorker() : new EditorWorker(),
};

const COMPILER_OPTIONS = {
  target: ScriptTarget.ESNext,
  module: ModuleKind.ESNext,
  moduleResolution: ModuleResolutionKind.NodeJs,
  allowNonTsExtensions: true,
  allowJs: true,
  strict: true,
  noEmit: true,
  lib: ["esnext"],
};
typescriptDefaults.setCompilerOptions(COMPILER_OPTIONS);
javascriptDefaults.setCompilerOptions({ ...COMPILER_OPTIONS, checkJs: true });

const modelHost: ModelHost<monaco.editor.ITextModel> = {
  create: (text, language, uri) => monaco.editor.createModel(text, language, monaco.Uri.parse(uri)),
  getValue: (model) => model.getValue(),
  setValue: (model, text) => model.setValue(text),
  dispose: (model) => model.dispose(),
};

export interface ScriptEditorProps {
  readonly plantId: number;
  readonly value: ScriptProject;
  readonly readonly: boolean;
  readonly releases: readonly PluginRelease[];
  readonly onChange: (project: ScriptProject) => void;
}

export function ScriptEditor(props: ScriptEditorProps): JSX.Element {
  const base = modelBase(props.plantId, crypto.randomUUID());
  const models = new Map<string, monaco.editor.ITextModel>();
  const [selected, setSelected] = createSignal(props.value.entry);
  const [editor, setEditor] = createSignal<monaco.editor.IStandaloneCodeEditor | null>(null);
  const [newPath, setNewPath] = createSignal<string | null>(null);
  const mounted = useIsMounted();
  let container: HTMLDivElement | undefined;
  let syncing = false;

  onMount(() => {
    if (!container) return;
    const created = monaco.editor.create(container, {
      language: "typescript",
      automaticLayout: true,
      minimap: { enabled: false },
      fontSize: 14,
      fontFamily: "Consolas, 'Courier New', monospace",
      lineHeight: 23,
      scrollBeyondLastLine: false,
      padding: { top: 12, bottom: 12 },
      tabSize: 4,
      renderLineHighlight: "line",
      readOnly: props.readonly,
      ariaLabel: "Script impianto",
      fixedOverflowWidgets: true,
      model: null,
    });
    const listener = created.onDidChangeModelContent(() => {
      if (syncing || props.readonly) return;
      const path = selected();
      props.onChange({
        ...props.value,
        files: props.value.files.map((file) =>
          file.path === path ? { ...file, source: created.getValue() } : file,
        ),
      });
    });
    setEditor(created);
    onCleanup(() => {
      listener.dispose();
      created.dispose();
      for (const model of models.values()) model.dispose();
      models.clear();
    });
  });

  createEffect(() => {
    const shown = editor();
    const project = props.value;
    if (!project.files.some((file) => file.path === selected())) setSelected(project.entry);
    const path = selected();
    if (!shown) return;
    syncing = true;
    try {
      syncModels(modelHost, models, base, project.files);
      const model = models.get(path) ?? null;
      if (shown.getModel() !== model) shown.setModel(model);
    } finally {
      syncing = false;
    }
  });

  createEffect(() => editor()?.updateOptions({ readOnly: props.readonly }));

  // The type libraries of the enabled script-api plug-ins, for both languages.
  createEffect(() => {
    const libraries: monaco.IDisposable[] = [];
    for (const binding of props.value.plugins) {
      if (!binding.enabled) continue;
      const release = currentRelease(props.releases, binding.pluginId);
      if (!release?.kinds.includes("script-api")) continue;
      for (const [name, declaration] of Object.entries(release.definitions)) {
        const path = `${base}node_modules/@plugins/${name}`;
        libraries.push(typescriptDefaults.addExtraLib(declaration, path));
        libraries.push(javascriptDefaults.addExtraLib(declaration, path));
      }
    }
    onCleanup(() => libraries.forEach((library) => library.dispose()));
  });

  createEffect(
    on([mounted, editor], ([shown, created]) => {
      if (!created) return;
      created.updateOptions({ automaticLayout: shown });
      if (!shown) return;
      applyScriptEditorTheme(monaco.editor);
      created.layout();
      const observer = new MutationObserver(() => applyScriptEditorTheme(monaco.editor));
      observer.observe(document.body, { attributes: true, attributeFilter: ["class", "style"] });
      onCleanup(() => observer.disconnect());
    }),
  );

  const paths = (): (readonly [string, string])[] => props.value.files.map((f) => [f.path, f.path] as const);
  const problem = (): string | null => {
    const path = newPath();
    return path === null ? null : newFileProblem(props.value, path);
  };
  const addFile = (): void => {
    const path = newPath();
    if (path === null || problem() !== null) return;
    props.onChange({ ...props.value, files: [...props.value.files, { path, source: "" }] });
    setSelected(path);
    setNewPath(null);
  };
  const removeSelected = (): void => {
    const path = selected();
    if (path === props.value.entry) return;
    props.onChange({ ...props.value, files: props.value.files.filter((file) => file.path !== path) });
  };

  return (
    <div>
      <div class={styles.toolbar}>
        <div style={{ "min-width": "14rem" }}>
          <InputSelect<string>
            label="File"
            items={paths()}
            itemMode="pair"
            value={selected()}
            onValueChange={(path) => path !== null && setSelected(path)}
          />
        </div>
        <Show when={!props.readonly}>
          <div style={{ "min-width": "14rem" }}>
            <InputSelect<string>
              label="Script iniziale"
              required
              items={paths()}
              itemMode="pair"
              value={props.value.entry}
              onValueChange={(entry) => entry !== null && props.onChange({ ...props.value, entry })}
            />
          </div>
          <div class="d-flex gap-2 pb-2">
            <Button variant="outlined" icon="note_add" onClick={() => setNewPath("")}>
              Nuovo file
            </Button>
            <Button
              variant="outlined"
              color="danger"
              icon="delete"
              disabled={selected() === props.value.entry}
              onClick={removeSelected}
            >
              Rimuovi file
            </Button>
          </div>
        </Show>
      </div>
      <div ref={(element) => (container = element)} class={styles.editorArea} data-testid="script-editor" />
      <Dialog
        isOpen={newPath() !== null}
        onOpenChange={(open) => !open && setNewPath(null)}
        title="Nuovo file"
        size="small"
        onSave={addFile}
        saveDisabled={problem() !== null}
      >
        <form
          onSubmit={(event) => {
            event.preventDefault();
            addFile();
          }}
        >
          <InputText
            label="Percorso"
            required
            value={newPath() ?? ""}
            onValueChange={(path) => setNewPath(path)}
          />
        </form>
      </Dialog>
    </div>
  );
}

export default ScriptEditor;
