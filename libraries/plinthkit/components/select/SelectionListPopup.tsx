import { size, shift, type ReferenceElement } from "@floating-ui/dom";
import { createEffect, createMemo, createSignal, For, on, onCleanup, Show, type JSX } from "solid-js";
import { remToPx } from "../../utils/remToPx";
import { animationSpeedFast } from "../../utils/animation-speed";
import { RawFloatingElement } from "../display/RawFloatingElement";
import {
  firstEnabled,
  lastEnabled,
  selectionPlacement,
  SELECTION_LIST_PADDING,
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

export interface SelectionListPopupProps {
  id: string;
  open: boolean;
  count: number;
  disabled?: (index: number) => boolean;
  select: (index: number, byKeyboard: boolean) => void;
  close: () => void;
  page?: (direction: 1 | -1) => void;
  editable?: boolean;
  anchor: HTMLElement | undefined;
  connect: (controller: SelectionListController) => () => void;
  selectedIndex?: number;
  /** @default 8 */
  maxRows?: number;
  /** @default 4 */
  minRows?: number;
  minWidth?: string;
  header?: JSX.Element;
  footer?: JSX.Element;
  empty?: string;
  renderOption: (index: number) => JSX.Element;
}

const ROW_REM = 3;

/** The option list of a select, placed under (or over) its anchor. */
export function SelectionListPopup(props: SelectionListPopupProps): JSX.Element {
  const rem = remToPx();
  const rowHeight = (): number => ROW_REM * rem();
  const maxRows = (): number => props.maxRows ?? 8;
  const isDisabled = (i: number): boolean => props.disabled?.(i) ?? false;
  const [active, setActive] = createSignal(-1);
  const [scrollTop, setScrollTop] = createSignal(0);
  let viewport: HTMLDivElement | undefined;

  createEffect(
    on(
      () => props.open,
      (open) => {
        if (!open) return;
        const selected = props.selectedIndex ?? -1;
        const valid = selected >= 0 && selected < props.count && !isDisabled(selected);
        setActive(valid ? selected : firstEnabled(props.count, isDisabled));
      },
    ),
  );
  // A shorter list (filtering) must not keep an active option past its end.
  createEffect(() => {
    if (props.open && active() >= props.count) setActive(firstEnabled(props.count, isDisabled));
  });

  const scrollIntoView = (index: number): void => {
    if (!viewport || index < 0) return;
    const top = index * rowHeight();
    const height = Math.min(props.count, maxRows()) * rowHeight();
    if (top < viewport.scrollTop) viewport.scrollTop = top;
    else if (top + rowHeight() > viewport.scrollTop + height) viewport.scrollTop = top + rowHeight() - height;
    setScrollTop(viewport.scrollTop);
  };
  createEffect(() => scrollIntoView(active()));

  const move = (index: number): void => {
    if (index >= 0) setActive(index);
  };
  const optionId = (i: number): string => `${props.id}-${i}`;

  const controller: SelectionListController = {
    handleKey(event) {
      if (!props.open || event.isComposing) return false;
      const count = props.count;
      switch (event.key) {
        case "ArrowDown":
          move(stepEnabled(count, isDisabled, active(), 1));
          break;
        case "ArrowUp":
          move(stepEnabled(count, isDisabled, active() < 0 ? 0 : active(), -1));
          break;
        case "Home":
          if (props.editable) return false;
          move(firstEnabled(count, isDisabled));
          break;
        case "End":
          if (props.editable) return false;
          move(lastEnabled(count, isDisabled));
          break;
        case "PageDown":
        case "PageUp":
          if (!props.page) return false;
          props.page(event.key === "PageDown" ? 1 : -1);
          break;
        case "Enter": {
          const index = active();
          if (index >= 0 && index < count && !isDisabled(index)) props.select(index, true);
          break;
        }
        case "Escape":
          props.close();
          break;
        case "Tab":
          props.close();
          return false;
        default:
          return false;
      }
      event.preventDefault();
      event.stopPropagation();
      return true;
    },
    activeId: () => (props.open && active() >= 0 && active() < props.count ? optionId(active()) : undefined),
  };
  onCleanup(props.connect(controller));

  const windowStart = createMemo(() => virtualWindowStart(scrollTop(), rowHeight(), maxRows(), props.count));
  const rendered = createMemo(() => {
    const start = windowStart();
    const end = Math.min(props.count, start + 3 * maxRows());
    return Array.from({ length: Math.max(0, end - start) }, (_, k) => start + k);
  });

  const extraHeight = (): number =>
    (props.header ? rowHeight() : 0) +
    (props.footer ? rowHeight() : 0) +
    (props.count === 0 && props.empty ? rowHeight() : 0);
  const middleware = [
    selectionPlacement({
      expectedHeight: () =>
        Math.min(props.count, maxRows(), props.minRows ?? 4) * rowHeight() + extraHeight(),
    }),
    size({
      padding: SELECTION_LIST_PADDING,
      apply({ rects, availableWidth, availableHeight, elements }) {
        const style = elements.floating.style;
        style.minWidth = props.minWidth
          ? `max(${rects.reference.width}px, ${props.minWidth})`
          : `${rects.reference.width}px`;
        style.maxWidth = `${Math.max(0, availableWidth)}px`;
        style.maxHeight = `${Math.max(0, availableHeight)}px`;
      },
    }),
    shift({ padding: SELECTION_LIST_PADDING }),
  ];

  return (
    <RawFloatingElement
      visibleReason={props.open && props.anchor ? "click" : "none"}
      referenceElement={props.anchor as ReferenceElement | undefined}
      placement="bottom-start"
      middleware={middleware}
      autoUpdate
      dismissible={false}
      allowedClickAreas={[props.anchor]}
      realUnmountDelay={() => animationSpeedFast()}
      animationShow={(_result, style) => void (style.opacity = "0")}
      animationHide={(_result, style) => void (style.opacity = "0")}
      onFloatingElementVisibleReasonChange={(reason) => {
        if (reason === "none" && props.open) props.close();
      }}
    >
      <div class={styles.popup} on:mousedown={(event) => event.preventDefault()}>
        {props.header}
        <div
          ref={(element) => (viewport = element)}
          class={styles.viewport}
          style={{ height: `${Math.min(props.count, maxRows()) * rowHeight()}px` }}
          onScroll={(event) => setScrollTop(event.currentTarget.scrollTop)}
        >
          <div
            id={props.id}
            role="listbox"
            class={styles.list}
            style={{ height: `${props.count * rowHeight()}px` }}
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
                    aria-selected={props.selectedIndex === index}
                    aria-disabled={isDisabled(index)}
                    on:mousemove={() => !isDisabled(index) && setActive(index)}
                    on:click={() => !isDisabled(index) && props.select(index, false)}
                  >
                    {props.renderOption(index)}
                  </div>
                )}
              </For>
            </div>
          </div>
        </div>
        <Show when={props.count === 0 && props.empty}>
          <div role="status" class={styles.empty}>
            {props.empty}
          </div>
        </Show>
        {props.footer}
      </div>
    </RawFloatingElement>
  );
}
