import {
  createComputed,
  createMemo,
  createSignal,
  For,
  on,
  onCleanup,
  Show,
  untrack,
  type JSX,
} from "solid-js";
import { Accordion, InputCheckbox, InputNumber, PageSection, useFormDataHandler } from "@vantrel/plinthkit";
import { api } from "../../tavix-api";
import { callDescriptor } from "../../tavix/callDescriptor";
import { useCachedServerQuery } from "../../tavix/serverQuery";
import { fromOption, mapSeq, wireText, type WireOption } from "../../tavix/wire";
import { VantrelTable } from "../../tables/VantrelTable";
import { numberFormat } from "../../numbers/number-format";
import type { CategoryEntry, CustomerFormValue } from "./customerFormValue";

/** A commercial subcategory of the catalogue with its default terms. */
export interface CatalogueSubcategory {
  readonly id: number;
  readonly categoryId: number;
  readonly name: string;
  readonly defaults: readonly [number, number, number, number];
}

export interface Catalogue {
  readonly categories: readonly (readonly [number, string])[];
  readonly subcategories: readonly CatalogueSubcategory[];
}

/** [enabled, discount 1, discount 2, discount 3, commission] by subcategory id. */
export type EntryState = [boolean, number, number, number, number];

export interface CategoriesState {
  readonly entries: ReadonlyMap<number, EntryState>;
  /** The categories whose accordion is open. */
  readonly open: ReadonlySet<number>;
}

/**
 * The tab's state after a load: every loaded subcategory enabled with its values, every other one of the
 * catalogue disabled with its defaults, and open the categories that hold a loaded one.
 */
export function rebuildCategories(loaded: readonly CategoryEntry[], catalogue: Catalogue): CategoriesState {
  const entries = new Map<number, EntryState>();
  const open = new Set<number>();
  const byId = new Map(loaded.map((entry) => [entry[0], entry] as const));
  for (const sub of catalogue.subcategories) {
    const mine = byId.get(sub.id);
    if (mine) {
      entries.set(sub.id, [true, mine[1], mine[2], mine[3], mine[4]]);
      open.add(sub.categoryId);
    } else {
      entries.set(sub.id, [false, ...sub.defaults]);
    }
  }
  return { entries, open };
}

/**
 * The tab's state over a catalogue read again: each subcategory still listed keeps its entry as the user
 * left it, a new one comes disabled with its defaults, and the open categories stay open.
 */
export function refreshCategories(current: CategoriesState, catalogue: Catalogue): CategoriesState {
  const entries = new Map<number, EntryState>();
  for (const sub of catalogue.subcategories)
    entries.set(sub.id, current.entries.get(sub.id) ?? [false, ...sub.defaults]);
  return { entries, open: current.open };
}

/** What the tab gives the form: the enabled entries. */
export function enabledEntries(entries: ReadonlyMap<number, EntryState>): CategoryEntry[] {
  const out: CategoryEntry[] = [];
  for (const [id, [enabled, d1, d2, d3, commission]] of entries)
    if (enabled) out.push([id, d1, d2, d3, commission]);
  return out;
}

type CatalogueReply = Awaited<ReturnType<typeof api.clienti_form.get_categorie_articoli>>;

/** The catalogue of a reply; subcategories without an id are left out. */
export function catalogueOf(reply: CatalogueReply): Catalogue {
  const subcategories: CatalogueSubcategory[] = [];
  for (const sub of mapSeq(reply.subcategories, (row) => row)) {
    const id = fromOption(sub.id as WireOption<number>);
    if (id === null) continue;
    subcategories.push({
      id,
      categoryId: sub.category_id,
      name: wireText(sub.name),
      defaults: [sub.discount_1, sub.discount_2, sub.discount_3, sub.agent_commission],
    });
  }
  return {
    categories: mapSeq(reply.categories, (row) => [row[0], wireText(row[1])] as const),
    subcategories,
  };
}

const percent = numberFormat("de-DE", { minimumFractionDigits: 2, maximumFractionDigits: 2 });
const formatPercent = (value: number): string => `${percent.format(value)} %`;

/** A subcategory of a category's table with the customer's entry for it. */
export interface CategoryRow {
  readonly sub: CatalogueSubcategory;
  readonly entry: EntryState;
}

/** The categories the tab lists: every one, or in `view` those whose accordion is open. */
export function shownCategoriesOf(
  catalogue: Catalogue,
  state: CategoriesState,
  view: boolean,
): (readonly [number, string])[] {
  return catalogue.categories.filter(([id]) => !view || state.open.has(id));
}

/** A category's subcategories with their entries, or in `view` only the enabled ones. */
export function categoryRows(
  catalogue: Catalogue,
  state: CategoriesState,
  category: number,
  view: boolean,
): CategoryRow[] {
  return catalogue.subcategories
    .filter((sub) => sub.categoryId === category)
    .map((sub) => ({ sub, entry: state.entries.get(sub.id) ?? [false, ...sub.defaults] }))
    .filter((row) => !view || row.entry[0]);
}

/** Tab "Categorie trattate": per commercial category, its subcategories with the customer's terms. */
export function CategoriesTab(props: { view: boolean; record: () => CustomerFormValue | null }): JSX.Element {
  const form = useFormDataHandler();
  const [reply] = useCachedServerQuery(() => callDescriptor(api.clienti_form.get_categorie_articoli));
  const catalogue = createMemo((): Catalogue | null => {
    const current = reply();
    return current ? catalogueOf(current) : null;
  });
  const [loaded, setLoaded] = createSignal<readonly CategoryEntry[]>([]);
  const [state, setState] = createSignal<CategoriesState>({ entries: new Map(), open: new Set() });
  // A load rebuilds the tab from the loaded entries; the catalogue read again (after any change of the
  // customers) keeps what the user has done since.
  let edited = false;
  createComputed(() => {
    const list = loaded();
    const known = untrack(catalogue);
    edited = known !== null;
    setState(known ? rebuildCategories(list, known) : { entries: new Map(), open: new Set() });
  });
  createComputed(
    on(
      catalogue,
      (known) => {
        if (!known) return;
        if (edited) setState((current) => refreshCategories(current, known));
        else setState(rebuildCategories(untrack(loaded), known));
        edited = true;
      },
      { defer: true },
    ),
  );
  // Without a catalogue the loaded entries go back as they came.
  const read = (): unknown => (catalogue() ? enabledEntries(state().entries) : loaded());
  const write = (value: unknown): void => {
    setLoaded(Array.isArray(value) ? (value as CategoryEntry[]) : []);
  };
  createComputed(() => {
    const handler = form();
    if (!handler) return;
    onCleanup(untrack(() => handler.registerInputHandler("categorie_trattate", () => true, read, write)));
  });

  const change = (id: number, index: number, value: number | boolean): void => {
    setState((current) => {
      const entries = new Map(current.entries);
      const entry = [...(entries.get(id) ?? [false, 0, 0, 0, 0])] as EntryState;
      entry[index] = value;
      entries.set(id, entry);
      return { ...current, entries };
    });
  };
  const toggle = (category: number, open: boolean): void => {
    setState((current) => {
      const next = new Set(current.open);
      if (open) next.add(category);
      else next.delete(category);
      return { ...current, open: next };
    });
  };

  const rowsOf = (category: number): CategoryRow[] => {
    const known = catalogue();
    return known ? categoryRows(known, state(), category, props.view) : [];
  };
  const shownCategories = createMemo(() => {
    const known = catalogue();
    return known ? shownCategoriesOf(known, state(), props.view) : [];
  });
  const number = (title: string, index: 1 | 2 | 3 | 4) => ({
    title,
    align: "right" as const,
    exportData: (row: CategoryRow) => row.entry[index],
    exportKind: "number" as const,
    ...(props.view
      ? { text: (row: CategoryRow) => formatPercent(row.entry[index]) }
      : {
          noPadding: true,
          createCell: (cell: { row: () => CategoryRow }) => (
            <InputNumber
              tableMode
              aria-label={title}
              value={cell.row().entry[index]}
              formatter={formatPercent}
              onValueChange={(value) => change(cell.row().sub.id, index, value ?? 0)}
            />
          ),
        }),
  });
  return (
    <PageSection>
      <For each={shownCategories()}>
        {([id, name]) => {
          // Only a change of this category's own state moves its accordion, not every edit of the tab.
          const open = createMemo(() => state().open.has(id));
          return (
            <Accordion title={name} open={open()} onOpenStateChange={(next) => toggle(id, next)}>
              <VantrelTable<CategoryRow>
                contained
                data={rowsOf(id)}
                rowKey={(row) => row.sub.id}
                exportName={`Sottocategorie ${name}`}
                columns={{
                  is_enabled: {
                    title: "",
                    align: "center",
                    exportData: (row) => row.entry[0],
                    exportKind: "boolean",
                    createCell: (cell) => (
                      <Show when={!props.view}>
                        <InputCheckbox
                          aria-label={`Abilita ${cell.row().sub.name}`}
                          checked={cell.row().entry[0]}
                          onValueChange={(value) => change(cell.row().sub.id, 0, value === true)}
                        />
                      </Show>
                    ),
                  },
                  sottocategoria: { title: "Sottocategoria", text: (row) => row.sub.name },
                  sconto1: number("Sconto 1", 1),
                  sconto2: number("Sconto 2", 2),
                  sconto3: number("Sconto 3", 3),
                  provvigione_agente: number("Provvigione agente", 4),
                }}
                columnsDisplayProps={[
                  { key: "is_enabled", width: "3rem" },
                  { key: "sottocategoria", width: 1 },
                  { key: "sconto1", width: "12rem" },
                  { key: "sconto2", width: "12rem" },
                  { key: "sconto3", width: "12rem" },
                  { key: "provvigione_agente", width: "12rem" },
                ]}
              />
            </Accordion>
          );
        }}
      </For>
    </PageSection>
  );
}
