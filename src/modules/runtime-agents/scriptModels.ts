import type { ScriptFile } from "./model";

/** What the model sync needs of the code editor. */
export interface ModelHost<M> {
  create(text: string, language: "typescript" | "javascript", uri: string): M;
  getValue(model: M): string;
  setValue(model: M, text: string): void;
  dispose(model: M): void;
}

export const languageOf = (path: string): "typescript" | "javascript" =>
  path.endsWith(".js") ? "javascript" : "typescript";

/** Where an editor's models live: a fresh folder per editor under the plant's. */
export const modelBase = (plantId: number, uuid: string): string => `file:///plants/${plantId}/${uuid}/`;

/**
 * Brings the models in step with the project's files: texts updated where they differ, new files
 * given a model at the base address, models of files no longer there disposed and forgotten.
 */
export function syncModels<M>(
  host: ModelHost<M>,
  models: Map<string, M>,
  base: string,
  files: readonly ScriptFile[],
): void {
  const paths = new Set<string>();
  for (const file of files) {
    paths.add(file.path);
    const model = models.get(file.path);
    if (model === undefined) {
      models.set(file.path, host.create(file.source, languageOf(file.path), base + file.path));
    } else if (host.getValue(model) !== file.source) {
      host.setValue(model, file.source);
    }
  }
  for (const [path, model] of models) {
    if (paths.has(path)) continue;
    host.dispose(model);
    models.delete(path);
  }
}
