import { createSignal, createUniqueId, For, onCleanup, onMount, Show, type JSX } from "solid-js";
import { Button, Dialog, IconButton } from "@vantrel/plinthkit";
import type { OperationKey } from "../../classification";
import type { InventoryOperationDetailsView } from "../../tavix-api";
import type {
  ArticleMovementView,
  InventoryOperationArticleView,
  LotAllocationView,
  WeightedCostBasisView,
} from "../../tavix-api/types";
import { errorText } from "../../tavix/rpcErrors";
import { formatPackedDate } from "../../tavix/temporal";
import { wireText } from "../../tavix/wire";
import type { OperationDetailsLoader } from "./InventoryOperationDetails";
import {
  dateOfTime,
  moneyText,
  normaliseOperationKey,
  operationKeyText,
  operationKindLabel,
  quantityText,
  someValue,
  unitCostText,
} from "./inventory-operation";
import styles from "./InventoryCostTree.module.css";

/** How many movements, and lots of one movement, are shown at first and added by each "more". */
export const COST_TREE_PAGE = 25;

export type ShowOperationDetails = (
  key: OperationKey,
  details: InventoryOperationDetailsView | undefined,
) => Promise<void>;

export interface InventoryCostTreePopupProps {
  operation: OperationKey;
  isOpen: boolean;
  onOpenChange: (open: boolean) => void;
  onAfterClose: () => void;
  loadOperation: OperationDetailsLoader;
  showOperationDetails: ShowOperationDetails;
}

/** One load per operation while the popup lives; a failed load is forgotten, so a retry asks again. */
export function createLoadCache(load: OperationDetailsLoader): {
  load: OperationDetailsLoader;
  clear: () => void;
} {
  const entries = new Map<string, Promise<InventoryOperationDetailsView>>();
  return {
    load: (key) => {
      const text = operationKeyText(key);
      const known = entries.get(text);
      if (known) return known;
      const promise = load(key);
      entries.set(text, promise);
      promise.catch(() => {
        if (entries.get(text) === promise) entries.delete(text);
      });
      return promise;
    },
    clear: () => entries.clear(),
  };
}

/** What the popup's content splits an operation's movements into, `shown` of them at most. */
export function movementSections<M extends { readonly quantity: bigint }>(
  movements: readonly M[],
  shown: number,
): { incoming: M[]; outgoing: M[]; more: boolean } {
  const incoming = movements.filter((m) => m.quantity >= 0n);
  const outgoing = movements.filter((m) => m.quantity < 0n);
  return {
    incoming: incoming.slice(0, shown),
    outgoing: outgoing.slice(0, Math.max(0, shown - incoming.length)),
    more: shown < movements.length,
  };
}

/** The distinct causes of the movements in order of first appearance (a key the client cannot name throws). */
export function distinctCauses(
  movements: Iterable<{ readonly cause: { readonly variant: string; readonly value?: unknown } }>,
): OperationKey[] {
  const seen = new Set<string>();
  const out: OperationKey[] = [];
  for (const movement of movements) {
    const cause = someValue(movement.cause) as Parameters<typeof normaliseOperationKey>[0] | null;
    if (cause === null) continue;
    const key = normaliseOperationKey(cause);
    const text = operationKeyText(key);
    if (seen.has(text)) continue;
    seen.add(text);
    out.push(key);
  }
  return out;
}

/** The date a branch shows: its loaded operation's, else the one its parent gave, else none. */
export function branchDate(
  details: InventoryOperationDetailsView | undefined,
  given: number | undefined,
): string | undefined {
  if (details) return dateOfTime(details.operation.effective_at);
  return given === undefined || given === 0 ? undefined : formatPackedDate(given);
}

interface TreeContext {
  load: OperationDetailsLoader;
  showDetails: (key: OperationKey, details: InventoryOperationDetailsView | undefined) => Promise<void>;
}

interface BranchProps {
  context: TreeContext;
  /** The operation, or a failure to name it. */
  source: () => OperationKey;
  date?: number | undefined;
  summary?: string | undefined;
  path: ReadonlySet<string>;
  startOpen?: boolean;
}

function Branch(props: BranchProps): JSX.Element {
  const named = ((): { key: OperationKey } | { error: string } => {
    try {
      return { key: props.source() };
    } catch (error) {
      return { error: errorText(error) };
    }
  })();
  if ("error" in named) {
    return (
      <li role="treeitem" aria-selected="false">
        <p role="alert" class="text-danger mb-0">
          {named.error}
        </p>
      </li>
    );
  }
  return <KnownBranch {...props} operation={named.key} />;
}

function KnownBranch(props: BranchProps & { operation: OperationKey }): JSX.Element {
  const key = props.operation;
  const text = operationKeyText(key);
  const label = operationKindLabel(key);
  const id = key.id.toString();
  const repeated = props.path.has(text);
  const describedBy = createUniqueId();
  const [open, setOpen] = createSignal(false);
  const [details, setDetails] = createSignal<InventoryOperationDetailsView>();
  const [loading, setLoading] = createSignal(false);
  const [error, setError] = createSignal<string | null>(null);
  const [busy, setBusy] = createSignal(false);
  const [detailsError, setDetailsError] = createSignal<string | null>(null);
  let alive = true;
  onCleanup(() => {
    alive = false;
  });
  const expand = (): void => {
    setOpen(true);
    if (details() || loading() || repeated) return;
    setLoading(true);
    setError(null);
    props.context.load(key).then(
      (loaded) => {
        if (!alive) return;
        setDetails(() => loaded);
        setLoading(false);
      },
      (failure: unknown) => {
        if (!alive) return;
        setError(errorText(failure));
        setLoading(false);
      },
    );
  };
  const showDetails = (): void => {
    if (busy()) return;
    setBusy(true);
    setDetailsError(null);
    props.context.showDetails(key, details()).then(
      () => {
        if (alive) setBusy(false);
      },
      (failure: unknown) => {
        if (!alive) return;
        setDetailsError(errorText(failure));
        setBusy(false);
      },
    );
  };
  onMount(() => {
    if (props.startOpen) expand();
  });
  const date = (): string | undefined => branchDate(details(), props.date);
  const childPath = (): ReadonlySet<string> => new Set([...props.path, text]);
  return (
    <li role="treeitem" aria-selected="false" aria-expanded={repeated ? undefined : open()}>
      <div class={styles.heading}>
        <Button
          variant="link"
          icon={open() ? "expand_more" : "chevron_right"}
          aria-label={`${open() ? "Comprimi" : "Espandi"} ${label} ${id}`}
          aria-describedby={describedBy}
          disabled={repeated}
          onClick={() => (open() ? setOpen(false) : expand())}
        >
          <span>
            <strong>{label}</strong> #{id}
          </span>
        </Button>
        <span id={describedBy}>
          <Show when={date()}>{(d) => <span class="me-2">{d()}</span>}</Show>
          <Show when={props.summary}>{(s) => <span class={styles.note}>{s()}</span>}</Show>
        </span>
        <IconButton
          icon="visibility"
          variant="link"
          title="Dettagli operazione"
          aria-label={`Dettagli ${label} ${id}`}
          disabled={busy()}
          onClick={showDetails}
        />
      </div>
      <Show when={detailsError()}>
        {(message) => (
          <p role="alert" class="text-danger mb-1">
            {message()}
          </p>
        )}
      </Show>
      <Show when={repeated}>
        <p class={styles.note}>Operazione già presente in questo percorso.</p>
      </Show>
      <Show when={open() && !repeated}>
        <ul role="group" class={styles.group}>
          <Show when={loading()}>
            <li role="status">Caricamento costi…</li>
          </Show>
          <Show when={error()}>
            {(message) => (
              <li>
                <p role="alert" class="text-danger mb-1">
                  {message()}{" "}
                  <Button variant="link" onClick={expand}>
                    Riprova
                  </Button>
                </p>
              </li>
            )}
          </Show>
          <Show when={details()}>
            {(loaded) => (
              <OperationContent
                context={props.context}
                operation={key}
                details={loaded()}
                path={childPath()}
              />
            )}
          </Show>
        </ul>
      </Show>
    </li>
  );
}

function OperationContent(props: {
  context: TreeContext;
  operation: OperationKey;
  details: InventoryOperationDetailsView;
  path: ReadonlySet<string>;
}): JSX.Element {
  const result = props.details.operation;
  const scales = { quantity: result.quantity_scale, currency: result.currency_scale };
  const movements = [...result.movements];
  const articles = new Map<number, InventoryOperationArticleView>();
  for (const article of props.details.articles) articles.set(article.id, article);
  const dates = new Map<string, number>();
  for (const reference of props.details.references) {
    try {
      dates.set(operationKeyText(normaliseOperationKey(reference.key)), reference.date);
    } catch {
      // A reference the client cannot name dates nothing.
    }
  }
  const dateOf = (key: OperationKey): number | undefined => dates.get(operationKeyText(key));
  const causes = ((): { keys: OperationKey[] } | { error: string } => {
    try {
      return { keys: distinctCauses(movements) };
    } catch (error) {
      return { error: errorText(error) };
    }
  })();
  const [shown, setShown] = createSignal(COST_TREE_PAGE);
  const sections = (): ReturnType<typeof movementSections<ArticleMovementView>> =>
    movementSections(movements, shown());
  const causeCount = "keys" in causes ? causes.keys.length : 1;
  const hasSources = (): boolean =>
    movements.some((m) => m.quantity < 0n) || causeCount > 0 || movements.length > shown();
  const row = (movement: ArticleMovementView): JSX.Element => (
    <MovementRow
      context={props.context}
      movement={movement}
      article={articles.get(movement.article_id)}
      scales={scales}
      dateOf={dateOf}
      path={props.path}
    />
  );
  return (
    <li>
      <div class={styles.summary}>
        <div class={styles.totals}>
          <span>
            Materiali base <strong>{moneyText(result.material_value_1, scales.currency)}</strong>
          </span>
          <span>
            Materiali lavorati <strong>{moneyText(result.material_value_2, scales.currency)}</strong>
          </span>
          <span>
            Lavorazione <strong>{moneyText(result.processing_cost, scales.currency)}</strong>
          </span>
        </div>
        <For each={sections().incoming}>{row}</For>
      </div>
      <Show when={hasSources()}>
        <div class={styles.sources}>
          <For each={sections().outgoing}>{row}</For>
          <Show when={sections().more}>
            <Button variant="link" onClick={() => setShown((n) => n + COST_TREE_PAGE)}>
              Mostra altri movimenti
            </Button>
          </Show>
          <ul role="group" class={styles.tree}>
            <Show
              when={"keys" in causes ? causes.keys : undefined}
              fallback={<Branch context={props.context} source={() => failed(causes)} path={props.path} />}
            >
              {(keys) => (
                <For each={keys()}>
                  {(cause) => (
                    <>
                      <li class={styles.note}>Operazione che ha richiesto la rettifica automatica</li>
                      <Branch
                        context={props.context}
                        source={() => cause}
                        date={dateOf(cause)}
                        path={props.path}
                      />
                    </>
                  )}
                </For>
              )}
            </Show>
          </ul>
        </div>
      </Show>
    </li>
  );
}

function failed(outcome: { keys: OperationKey[] } | { error: string }): never {
  throw new Error("error" in outcome ? outcome.error : "");
}

interface Scales {
  quantity: number;
  currency: number;
}

function CostTable(props: { quantity: bigint; value1: bigint; value2: bigint; scales: Scales }): JSX.Element {
  const unit = (value: bigint): string =>
    unitCostText(value, props.quantity, props.scales.quantity, props.scales.currency);
  return (
    <table class={styles.costs}>
      <thead>
        <tr>
          <th scope="col">Costo</th>
          <th scope="col">Unitario</th>
          <th scope="col">Totale</th>
        </tr>
      </thead>
      <tbody>
        <tr>
          <th scope="row">Base</th>
          <td>{unit(props.value1)}</td>
          <td>{moneyText(props.value1, props.scales.currency)}</td>
        </tr>
        <tr>
          <th scope="row">Lavorato</th>
          <td>{unit(props.value2)}</td>
          <td>{moneyText(props.value2, props.scales.currency)}</td>
        </tr>
      </tbody>
    </table>
  );
}

function MovementRow(props: {
  context: TreeContext;
  movement: ArticleMovementView;
  article: InventoryOperationArticleView | undefined;
  scales: Scales;
  dateOf: (key: OperationKey) => number | undefined;
  path: ReadonlySet<string>;
}): JSX.Element {
  const m = props.movement;
  const unit = props.article ? wireText(props.article.unit_of_measure) : "";
  const provenance = m.provenance;
  const lots: LotAllocationView[] =
    provenance.variant === "Lots" ? [...(provenance.value as Iterable<LotAllocationView>)] : [];
  const basis =
    provenance.variant === "WeightedBasis" ? (provenance.value as WeightedCostBasisView) : undefined;
  const [shownLots, setShownLots] = createSignal(COST_TREE_PAGE);
  return (
    <div class={styles.movement}>
      <div>
        <Show when={props.article} fallback={<>Articolo {m.article_id}</>}>
          {(article) => (
            <>
              <strong>{wireText(article().code)}</strong> {wireText(article().description)}
            </>
          )}
        </Show>
        {" · QTA "}
        <strong>
          {quantityText(m.quantity, props.scales.quantity)}
          {unit === "" ? "" : ` ${unit}`}
        </strong>
      </div>
      <CostTable quantity={m.quantity} value1={m.value_1} value2={m.value_2} scales={props.scales} />
      <Show when={basis}>
        {(b) => (
          <div class={styles.basis}>
            <div>
              Base del costo medio ponderato · QTA{" "}
              <strong>{quantityText(b().quantity, props.scales.quantity)}</strong>
            </div>
            <CostTable
              quantity={b().quantity}
              value1={b().value_1}
              value2={b().value_2}
              scales={props.scales}
            />
            <p class={styles.note}>
              Valore totale ÷ quantità della base = costo medio applicato al movimento.
            </p>
          </div>
        )}
      </Show>
      <Show when={lots.length > 0}>
        <ul role="group" class={styles.tree}>
          <For each={lots.slice(0, shownLots())}>
            {(lot) => (
              <LotBranch
                context={props.context}
                lot={lot}
                scales={props.scales}
                dateOf={props.dateOf}
                path={props.path}
              />
            )}
          </For>
        </ul>
        <Show when={shownLots() < lots.length}>
          <Button variant="link" onClick={() => setShownLots((n) => n + COST_TREE_PAGE)}>
            Mostra altri lotti
          </Button>
        </Show>
      </Show>
    </div>
  );
}

function LotBranch(props: {
  context: TreeContext;
  lot: LotAllocationView;
  scales: Scales;
  dateOf: (key: OperationKey) => number | undefined;
  path: ReadonlySet<string>;
}): JSX.Element {
  const source = (): OperationKey => normaliseOperationKey(props.lot.source);
  const date = ((): number | undefined => {
    try {
      return props.dateOf(source());
    } catch {
      return undefined;
    }
  })();
  // A narrow popup wraps the summary, but never between "€" and its amount.
  const amount = (value: bigint): string => moneyText(value, props.scales.currency).replace("€ ", "€\u00a0");
  const summary =
    `Quota utilizzata: ${quantityText(props.lot.quantity, props.scales.quantity)}` +
    `, base ${amount(props.lot.value_1)}, lavorato ${amount(props.lot.value_2)}`;
  return <Branch context={props.context} source={source} date={date} summary={summary} path={props.path} />;
}

/** "Calcolo costi": how the server valued an operation, walked back through its lots and causes. */
export function InventoryCostTreePopup(props: InventoryCostTreePopupProps): JSX.Element {
  const cache = createLoadCache((key) => props.loadOperation(key));
  let disposed = false;
  onCleanup(() => {
    disposed = true;
    cache.clear();
  });
  const context: TreeContext = {
    load: cache.load,
    showDetails: async (key, loaded) => {
      const details = loaded ?? (await cache.load(key));
      if (disposed || !props.isOpen) return;
      await props.showOperationDetails(key, details);
      props.onOpenChange(false);
    },
  };
  return (
    <Dialog
      isOpen={props.isOpen}
      onOpenChange={props.onOpenChange}
      onAfterClose={props.onAfterClose}
      title="Calcolo costi"
      size="large"
      class={styles.popup}
    >
      <ul role="tree" aria-label="Calcolo dei costi" class={styles.tree}>
        <Branch context={context} source={() => props.operation} path={new Set()} startOpen />
      </ul>
    </Dialog>
  );
}
