import { createEffect, createSignal, on, onCleanup, type JSX } from "solid-js";
import { Button } from "@vantrel/plinthkit";
import { quantityScale } from "../../numbers/quantity";
import { defineAppWindow } from "../../windows/defineAppWindow";
import { noArguments } from "../../windows/windowArguments";
import type { StockCountRow } from "./LocationQuantitiesField";
import {
  notifyStockCountFailure,
  prefetchStockCountLookups,
  StockCountPage,
  useVisibleLocations,
} from "./RettificaGiacenza";
import type { StockAdjustmentGridControl } from "./StockAdjustmentGrid";
import { prefetchArticleCodes, useArticleCodes } from "./stockFileArticles";
import { startStockFileRead, type StockFileRead } from "./stockFileReading";

const TITLE = "Inventario articoli da file";
const VALIDATION_TEXT = "Controllare articoli duplicati e quantità negative o non valide.";
export const NO_LOCATIONS_TEXT = "Nessuna ubicazione visibile: il file non può essere letto.";

// A file counts as the one already read when its name, size and modification time are the same.
const fileIdentity = (file: File): string => `${file.name}\u0000${file.size}\u0000${file.lastModified}`;

function RettificaGiacenzaDaFilePage(): JSX.Element {
  const locations = useVisibleLocations();
  const articles = useArticleCodes();
  const [file, setFile] = createSignal<File | null>(null);
  let input: HTMLInputElement | undefined;
  let grid: StockAdjustmentGridControl | undefined;
  let pendingRows: readonly StockCountRow[] | undefined;
  let readIdentity: string | undefined;
  let readAbort: AbortController | undefined;
  const [reading, setReading] = createSignal<StockFileRead | null>(null);
  onCleanup(() => readAbort?.abort());

  const apply = (rows: readonly StockCountRow[]): void => {
    if (grid) grid.replaceRows(rows);
    else pendingRows = rows;
  };
  const control = (next: StockAdjustmentGridControl): void => {
    grid = next;
    if (pendingRows) next.replaceRows(pendingRows);
    pendingRows = undefined;
  };

  // A new file starts reading at once; choosing another file or closing the window ends the read in
  // progress, whose result is dropped.
  createEffect(
    on(file, (chosen) => {
      if (chosen === null) return;
      const identity = fileIdentity(chosen);
      if (identity === readIdentity) return;
      readIdentity = identity;
      readAbort?.abort();
      readAbort = new AbortController();
      setReading(startStockFileRead(chosen, readAbort.signal));
    }),
  );
  // Its rows are mapped once the locations and the articles are both loaded.
  createEffect(
    on([reading, locations, articles], ([read, visible, known]) => {
      if (read === null || visible === null || known === null) return;
      if (visible.length === 0) {
        readAbort?.abort();
        setReading(null);
        notifyStockCountFailure(NO_LOCATIONS_TEXT);
        return;
      }
      if (known.length === 0) return;
      setReading(null);
      void read
        .mapRows({ quantityScale: quantityScale(), locations: visible, articles: known })
        .then((outcome) => (outcome.ok ? apply(outcome.rows) : notifyStockCountFailure(outcome.message)));
    }),
  );

  const choose = (event: Event & { currentTarget: HTMLInputElement }): void => {
    setFile(event.currentTarget.files?.[0] ?? null);
    // The same file may be chosen again after it was changed on disk.
    event.currentTarget.value = "";
  };

  return (
    <StockCountPage
      title={TITLE}
      validationText={VALIDATION_TEXT}
      instructions={
        <>
          Il file deve contenere una riga per articolo: la prima colonna è<b> Codice</b>, seguita da una
          colonna per ogni ubicazione visibile.
        </>
      }
      locations={locations}
      control={control}
    >
      <div class="d-flex align-items-center" style={{ gap: "0.75rem" }}>
        <Button icon="file_open" onClick={() => input?.click()}>
          Seleziona file Excel/CSV
        </Button>
        <span>{file()?.name ?? "Nessun file selezionato"}</span>
        <input
          ref={(element) => (input = element)}
          type="file"
          accept=".xlsx,.xls,.csv"
          hidden
          aria-label="File Excel/CSV"
          onChange={choose}
        />
      </div>
    </StockCountPage>
  );
}

export const RettificaGiacenzaDaFile = defineAppWindow({
  title: TITLE,
  guard: (p) => p.articoli.RETTIFICA_MASSIVA,
  args: noArguments,
  page: RettificaGiacenzaDaFilePage,
  prefetch: () => {
    prefetchStockCountLookups();
    prefetchArticleCodes();
  },
});
