import {
  createEffect,
  createMemo,
  createSignal,
  For,
  Index,
  Match,
  onCleanup,
  onMount,
  Show,
  Switch,
  untrack,
  type JSX,
} from "solid-js";
import { Button, createFormDataHandler, Form, Tabs } from "@vantrel/plinthkit";
import { declaredOperations, type ViewDescriptor } from "./consoleAccess";
import {
  asRecord,
  cloneValue,
  isObject,
  matchesCondition,
  readPath,
  type Condition,
  type JsonRecord,
} from "./model";
import { SchemaForm } from "./SchemaForm/SchemaForm";
import { ErrorAlert } from "./ErrorAlert";
import { errorText } from "../tavix/rpcErrors";
import styles from "./DeclarativeView.module.css";

export interface RunOptions {
  readonly background?: boolean;
}

/** The submit action of a view, handed to a host that shows it as its own save button. */
export interface SubmitAction {
  readonly title: string | undefined;
  readonly icon: string | undefined;
  /** Runs the action; refused (and resolved) when the view refuses it. */
  readonly run: () => Promise<void>;
}

export interface DeclarativeViewProps {
  readonly descriptor: ViewDescriptor;
  readonly run: (operation: string, input: unknown, options: RunOptions) => Promise<unknown>;
  readonly canRun: (operation: string) => boolean;
  readonly busy?: boolean;
  /** false stops and ignores work. @default true */
  readonly active?: boolean;
  readonly readonly?: boolean;
  readonly selectionDisabled?: boolean;
  readonly selectionLimit?: number;
  readonly onSelection?: (items: readonly unknown[]) => void;
  readonly onSaveChange?: (action: SubmitAction | undefined) => void;
}

type LayoutNode = Readonly<JsonRecord>;

/** The column count of a grid node: 1 to 4, 2 when absent, zero or not a number. */
export function gridColumns(columns: unknown): number {
  const number = typeof columns === "number" ? columns : Number.NaN;
  if (!Number.isFinite(number) || number === 0) return 2;
  return Math.min(4, Math.max(1, Math.trunc(number)));
}

/** A user interface described as data, whose operations run through the host's runner. */
export function DeclarativeView(props: DeclarativeViewProps): JSX.Element {
  const descriptor = (): JsonRecord => asRecord(props.descriptor);
  const [input, setInput] = createSignal<unknown>(
    untrack(() => (descriptor().initial === undefined ? {} : cloneValue(descriptor().initial))),
  );
  const [result, setResult] = createSignal<unknown>({});
  const [selected, setSelected] = createSignal<unknown>(undefined);
  const [error, setError] = createSignal<string | null>(null);
  let runNumber = 0;
  let disposed = false;
  const active = (): boolean => props.active !== false;
  const readonly = (): boolean => props.readonly === true;
  const busy = (): boolean => props.busy === true;
  const form = createFormDataHandler(() => ({}));
  let formElement: HTMLFormElement | undefined;
  onCleanup(() => {
    disposed = true;
    runNumber++;
  });

  // The list of selected items belongs to the consoles' selection; views of script forms keep none.
  const source = (name: unknown): unknown => {
    if (name === "input") return input();
    if (name === "selected") return selected();
    if (name === "selection") return [];
    return result();
  };
  const holds = (condition: unknown): boolean =>
    !isObject(condition) || matchesCondition(condition as Condition, source(condition.source));
  const validates = (): boolean => form.validate() && (formElement?.reportValidity() ?? true);

  const selectItem = (item: unknown): void => {
    setSelected(() => item);
  };

  const runAction = async (
    operation: string,
    actionInput: unknown,
    selectResult?: unknown,
  ): Promise<void> => {
    if (!props.canRun(operation) || readonly() || busy() || !validates()) return;
    const current = ++runNumber;
    setError(null);
    try {
      const answer = await props.run(operation, actionInput, { background: false });
      if (disposed || current !== runNumber || !active() || answer === undefined) return;
      setResult(() => answer);
      if (selectResult !== undefined) selectItem(readPath(answer, selectResult as string));
    } catch (failure) {
      if (!disposed && current === runNumber) setError(errorText(failure));
    }
  };

  const declared = (operation: unknown): boolean =>
    typeof operation === "string" &&
    declaredOperations(props.descriptor).some((candidate) => candidate.id === operation);

  const fireEvent = (name: "selectionChange" | "inputChange"): void => {
    const event = asRecord(asRecord(asRecord(descriptor().layout).events)[name]);
    const operation = event.operation;
    if (typeof operation !== "string" || !declared(operation) || !props.canRun(operation)) return;
    if (readonly() || !active() || disposed) return;
    const eventInput = event.input !== undefined ? event.input : source(event.inputFrom ?? "selection");
    const current = ++runNumber;
    props.run(operation, eventInput, { background: false }).then(
      (answer) => {
        if (!disposed && current === runNumber && active() && answer !== undefined) setResult(() => answer);
      },
      (failure: unknown) => {
        if (!disposed && current === runNumber) setError(errorText(failure));
      },
    );
  };

  onMount(() => {
    const initial = descriptor().initialOperation;
    if (typeof initial === "string") void runAction(initial, untrack(input));
  });

  const renderNode = (node: LayoutNode, withTitle = true): JSX.Element => (
    <Show when={holds(node.when)}>
      <Switch>
        <Match when={node.type === "grid" || node.type === "group"}>
          <ContainerNode node={node} withTitle={withTitle} render={renderNode} />
        </Match>
        <Match when={node.type === "tabs"}>
          <TabsNode node={node} holds={holds} render={renderNode} />
        </Match>
        <Match when={node.type === "form"}>
          <Show when={withTitle && typeof node.title === "string" && node.title !== ""}>
            <h3 class={styles.title}>{node.title as string}</h3>
          </Show>
          <SchemaForm
            schema={node.schema ?? descriptor().inputSchema ?? {}}
            ui={node.ui}
            value={input()}
            readonly={
              readonly() ||
              busy() ||
              (isObject(node.readonlyWhen) && holds({ ...node.readonlyWhen, source: "result" }))
            }
            onChange={(value) => {
              setInput(() => (value === undefined || value === null ? {} : value));
              setResult({});
              setSelected(undefined);
              fireEvent("inputChange");
            }}
          />
        </Match>
        <Match when={node.type === "action"}>
          <ActionNode
            node={node}
            busy={busy()}
            readonly={readonly()}
            allowed={typeof node.operation === "string" && props.canRun(node.operation)}
            onSaveChange={props.onSaveChange}
            run={() =>
              runAction(
                String(node.operation),
                node.input !== undefined ? node.input : source(node.inputFrom ?? "input"),
                node.selectResult,
              )
            }
          />
        </Match>
      </Switch>
    </Show>
  );

  return (
    <div class={styles.view}>
      <Form formDataHandler={form}>
        <form
          ref={(element) => (formElement = element)}
          class={styles.layout}
          noValidate
          onSubmit={(event) => event.preventDefault()}
        >
          <Show when={isObject(descriptor().layout)}>{renderNode(asRecord(descriptor().layout))}</Show>
        </form>
      </Form>
      <ErrorAlert text={error()} />
    </div>
  );
}

function ContainerNode(props: {
  readonly node: LayoutNode;
  readonly withTitle: boolean;
  readonly render: (node: LayoutNode) => JSX.Element;
}): JSX.Element {
  const children = (): LayoutNode[] =>
    (Array.isArray(props.node.children) ? (props.node.children as unknown[]) : []).filter(isObject);
  const toolbar = (): boolean => props.node.type === "group" && props.node.direction === "row";
  const style = (): JSX.CSSProperties | undefined =>
    props.node.type === "grid" ? { "--console-columns": String(gridColumns(props.node.columns)) } : undefined;
  return (
    <section class={styles.container}>
      <Show when={props.withTitle && typeof props.node.title === "string" && props.node.title !== ""}>
        <h3 class={styles.title}>{props.node.title as string}</h3>
      </Show>
      <div
        class={props.node.type === "grid" ? styles.grid : toolbar() ? styles.toolbar : styles.group}
        style={style()}
      >
        <Index each={children()}>{(child) => props.render(child())}</Index>
      </div>
    </section>
  );
}

function TabsNode(props: {
  readonly node: LayoutNode;
  readonly holds: (condition: unknown) => boolean;
  readonly render: (node: LayoutNode, withTitle?: boolean) => JSX.Element;
}): JSX.Element {
  const [chosen, setChosen] = createSignal(0);
  const tabs = (): LayoutNode[] =>
    (Array.isArray(props.node.tabs) ? (props.node.tabs as unknown[]) : []).filter(isObject);
  const visible = createMemo(() => tabs().filter((tab) => props.holds(tab.when)));
  const index = (): number => Math.max(0, Math.min(chosen(), visible().length - 1));
  return (
    <Show when={visible().length > 0}>
      <div class={styles.tabs}>
        <Tabs
          tabs={visible().map((tab) => (typeof tab.title === "string" ? tab.title : ""))}
          selectedIndex={index()}
          onChange={setChosen}
        />
        <For each={visible()}>
          {(tab, position) => (
            <div role="tabpanel" hidden={position() !== index()}>
              {props.render(tab, false)}
            </div>
          )}
        </For>
      </div>
    </Show>
  );
}

function ActionNode(props: {
  readonly node: LayoutNode;
  readonly busy: boolean;
  readonly readonly: boolean;
  readonly allowed: boolean;
  readonly onSaveChange: ((action: SubmitAction | undefined) => void) | undefined;
  readonly run: () => Promise<void>;
}): JSX.Element {
  const title = (): string | undefined =>
    typeof props.node.title === "string" ? props.node.title : undefined;
  const icon = (): string | undefined => (typeof props.node.icon === "string" ? props.node.icon : undefined);
  const handsOver = (): boolean => props.node.role === "submit" && props.onSaveChange !== undefined;
  createEffect(() => {
    const hand = props.onSaveChange;
    if (!handsOver() || !hand) return;
    hand(props.allowed ? { title: title(), icon: icon(), run: props.run } : undefined);
    onCleanup(() => hand(undefined));
  });
  return (
    <Show when={!handsOver()}>
      <Button
        type="button"
        icon={icon()}
        variant={props.node.variant === "outlined" ? "outlined" : "filled"}
        loading={props.busy}
        disabled={props.readonly || props.busy || !props.allowed}
        onClick={() => void props.run()}
      >
        {title()}
      </Button>
    </Show>
  );
}
