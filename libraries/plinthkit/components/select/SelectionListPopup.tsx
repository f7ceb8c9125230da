import {
  createEffect,
  createMemo,
  createSignal,
  For,
  on,
  onCleanup,
  Show,
  untrack,
  type JSX,
} from "solid-js";
import { remToPx } from "../../utils/remToPx";
import { animationSpeedFast } from "../../utils/animation-speed";
import { fadedStyle, opaqueStyle } from "../display/floating-placement";
import { RawFloatingElement } from "../display/RawFloatingElement";
import { createSharedOverlayPool } from "../overlay/overlay-definition";
import { defineOverlayEngine, type OverlayEngineProps } from "../overlay/overlay-engine";
import {
  firstEnabled,
  lastEnabled,
  selectionListMiddleware,
  stepEnabled,
  virtualWindowStart,
} from "./selection-list";
import styles from "./Select.module.css";

/** What the anchor uses to drive an open list. */
export interface SelectionListController {
  /** Handles a key press of the anchor; true when the key was consumed. */
  handleKey(event: KeyboardEvent): boolean;
  /** The id of the active option, for `aria-activedescendant`. */
  activeId(): string | undefined;
}

/** The payload of a list session: the select's options, read live while the list shows them. */
export interface SelectionListOptions {
  readonly id: string;
  readonly count: number;
  disabled?(index: number): boolean;
  select(index: number, byKeyboard: boolean): void;
  close(): void;
  page?(direction: 1 | -1): void;
  /** Told when the list's layer is mounted and unmounted. */
  mounted?(flag: boolean): void;
  /** The anchor is a text field: Home and End stay with its text. */
  readonly editable?: boolean;
  readonly anchor: HTMLElement | undefined;
  /** Hands the list's controller to the anchor for as long as the list shows this session. */
  connect(controller: SelectionListController): () => void;
  readonly selectedIndex?: number;
  /** @default 8 */
  readonly maxRows?: number;
  /** @default 4 */
  readonly minRows?: number;
  readonly minWidth?: string;
  header?(): JSX.Element;
  footer?(): JSX.Element;
  readonly empty?: string;
  renderOption(index: number): JSX.Element;
}

const ROW_REM = 3;
const DEFAULT_MAX_ROWS = 8;
const DEFAULT_MIN_ROWS = 4;

/** The option list drawn by one slot for the session it holds, placed under (or over) the anchor. */
function SelectionListPopup(props: OverlayEngineProps<SelectionListOptions>): JSX.Element {
  const options = (): SelectionListOptions | undefined => props.session?.payload;
  const rem = remToPx();
  const rowHeight = (): number => ROW_REM * rem();
  const count = (): number => options()?.count ?? 0;
  const maxRows = (): number => options()?.maxRows ?? DEFAULT_MAX_ROWS;
  const isDisabled = (i: number): boolean => options()?.disabled?.(i) ?? false;
  const [active, setActive] = createSignal(-1);
  const [scrollTop, setScrollTop] = createSignal(0);
  let viewport: HTMLDivElement | undefined;
  let popup: HTMLDivElement | undefined;
  let mountedFor: SelectionListOptions | undefined;

  const scrollIntoView = (index: number): void => {
    if (!viewport || index < 0) return;
    const top = index * rowHeight();
    const height = Math.min(count(), maxRows()) * rowHeight();
    if (top < viewport.scrollTop) viewport.scrollTop = top;
    else if (top + rowHeight() > viewport.scrollTop + height) viewport.scrollTop = top + rowHeight() - height;
    setScrollTop(viewport.scrollTop);
  };

  // Each session starts at the top, on its selected option when that one is enabled.
  createEffect(
    on([() => props.open, options], ([open, current]) => {
      if (!open || !current) return;
      if (viewport) viewport.scrollTop = 0;
      setScrollTop(0);
      const selected = current.selectedIndex ?? -1;
      const valid = selected >= 0 && selected < current.count && !isDisabled(selected);
      const start = valid ? selected : firstEnabled(current.count, isDisabled);
      setActive(start);
      scrollIntoView(start);
    }),
  );
  // A shorter list (filtering, another level) must not keep an active option past its end.
  createEffect(() => {
    if (props.open && active() >= count()) setActive(firstEnabled(count(), isDisabled));
  });
  createEffect(() => scrollIntoView(active()));

  const optionAt = (event: MouseEvent): number => {
    const option = (event.target as Element | null)?.closest?.("[data-option-index]");
    return option ? Number(option.getAttribute("data-option-index")) : -1;
  };
  const optionId = (i: number): string => `${options()?.id ?? ""}-${i}`;
  const move = (index: number): void => {
    if (index >= 0) setActive(index);
  };

  const controller: SelectionListController = {
    handleKey(event) {
      const current = options();
      if (!props.open || !current || event.isComposing) return false;
      const n = current.count;
      switch (event.key) {
        case "ArrowDown":
          move(stepEnabled(n, isDisabled, active(), 1));
          break;
        case "ArrowUp":
          move(stepEnabled(n, isDisabled, active() < 0 ? 0 : active(), -1));
          break;
        case "Home":
          if (current.editable) return false;
          move(firstEnabled(n, isDisabled));
          break;
        case "End":
          if (current.editable) return false;
          move(lastEnabled(n, isDisabled));
          break;
        case "PageDown":
        case "PageUp":
          if (!current.page) return false;
          current.page(event.key === "PageDown" ? 1 : -1);
          break;
        case "Enter": {
          const index = active();
          if (index >= 0 && index < n && !isDisabled(index)) current.select(index, true);
          break;
        }
        case "Escape":
          current.close();
          break;
        case "Tab":
          current.close();
          return false;
        default:
          return false;
      }
      event.preventDefault();
      event.stopPropagation();
      return true;
    },
    activeId: () => (props.open && active() >= 0 && active() < count() ? optionId(active()) : undefined),
  };
  // The anchor drives the list only while this slot shows its session.
  createEffect(() => {
    const current = options();
    if (!props.open || !current) return;
    onCleanup(untrack(() => current.connect(controller)));
  });

  const windowStart = createMemo(() => virtualWindowStart(scrollTop(), rowHeight(), maxRows(), count()));
  const rendered = createMemo(() => {
    const start = windowStart();
    const end = Math.min(count(), start + 3 * maxRows());
    return Array.from({ length: Math.max(0, end - start) }, (_, k) => start + k);
  });

  const extraHeight = (): number => {
    const current = options();
    return (
      (current?.header ? rowHeight() : 0) +
      (current?.footer ? rowHeight() : 0) +
      (count() === 0 && current?.empty ? rowHeight() : 0)
    );
  };
  const middleware = selectionListMiddleware({
    expectedHeight: () =>
      Math.min(count(), maxRows(), options()?.minRows ?? DEFAULT_MIN_ROWS) * rowHeight() + extraHeight(),
    minWidth: () => options()?.minWidth,
    // On the list itself: the floating container's inline style is rewritten at each placement.
    target: () => popup,
  });

  const reportMounted = (flag: boolean): void => {
    const current = flag ? options() : undefined;
    if (mountedFor && mountedFor !== current) mountedFor.mounted?.(false);
    if (current && mountedFor !== current) current.mounted?.(true);
    mountedFor = current;
  };

  return (
    <RawFloatingElement
      visibleReason={props.open && options()?.anchor ? "click" : "none"}
      referenceElement={options()?.anchor}
      placement="bottom-start"
      middleware={middleware}
      autoUpdate
      dismissible={false}
      allowedClickAreas={[options()?.anchor]}
      // The layer fades, not the list inside it: the layer is what the placement styles.
      animation={fadedStyle}
      animationShow={opaqueStyle}
      animationHide={fadedStyle}
      showRemoveTransitionDelay={() => animationSpeedFast()}
      realUnmountDelay={() => animationSpeedFast()}
      onFloatingElementVisibleReasonChange={(reason) => {
        if (reason === "none" && props.open) props.close("outside");
      }}
      onMount={() => {
        props.release("mounted");
        reportMounted(true);
        // The layer was hidden until now, and a hidden viewport does not scroll.
        scrollIntoView(active());
      }}
      onUnmount={() => {
        reportMounted(false);
        props.release("unmounted");
      }}
    >
      <div
        ref={(element) => (popup = element)}
        class={styles.popup}
        on:mousedown={(event) => event.preventDefault()}
      >
        {options()?.header?.()}
        <div
          ref={(element) => (viewport = element)}
          class={styles.viewport}
          style={{ height: `${Math.min(count(), maxRows()) * rowHeight()}px` }}
          onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
        >
          <div
            id={options()?.id}
            role="listbox"
            class={styles.list}
            style={{ height: `${count() * rowHeight()}px` }}
            // The listbox lives as long as the slot, while options come and go with scrolling and sessions.
            on:mousemove={(event) => {
              const index = optionAt(event);
              if (index >= 0 && !isDisabled(index)) setActive(index);
            }}
            on:click={(event) => {
              const index = optionAt(event);
              if (index >= 0 && !isDisabled(index)) options()?.select(index, false);
            }}
          >
            <div style={{ transform: `translateY(${windowStart() * rowHeight()}px)` }}>
              <For each={rendered()}>
                {(index) => (
                  <div
                    id={optionId(index)}
                    role="option"
                    class={styles.option}
                    classList={{ [styles.active as string]: active() === index }}
                    style={{ height: `${rowHeight()}px` }}
                    aria-selected={options()?.selectedIndex === index}
                    aria-disabled={isDisabled(index)}
                    data-option-index={index}
                  >
                    {options()?.renderOption(index)}
                  </div>
                )}
              </For>
            </div>
          </div>
        </div>
        <Show when={count() === 0 && options()?.empty}>
          <div role="status" class={styles.empty}>
            {options()?.empty}
          </div>
        </Show>
        {options()?.footer?.()}
      </div>
    </RawFloatingElement>
  );
}

/** The list engine of `InputSelect` (and the multilevel select built on it). */
export const selectListEngine = defineOverlayEngine("select-list", SelectionListPopup);
/** The list engine of `InputSelectSearch`. */
export const searchSelectListEngine = defineOverlayEngine("search-select-list", SelectionListPopup);

// Kept with their host: selects come and go with windows, and the next one reuses the built lists.
/** Every `InputSelect` of a host draws its list in the slots of this pool. */
export const selectListPool = createSharedOverlayPool(selectListEngine, true);
/** Every `InputSelectSearch` of a host draws its list in the slots of this pool. */
export const searchSelectListPool = createSharedOverlayPool(searchSelectListEngine, true);
