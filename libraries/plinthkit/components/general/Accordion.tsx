import { createEffect, createSignal, createUniqueId, on, onCleanup, untrack, type JSX } from "solid-js";
import { animationSpeedFast } from "../../utils/animation-speed";
import { classNames } from "../class-names";
import styles from "./Accordion.module.css";

export interface AccordionProps {
  title: JSX.Element;
  /** Controlled when a boolean. */
  open?: boolean;
  onOpenStateChange?: (open: boolean) => void;
  children?: JSX.Element;
}

/** A titled region that opens and closes by animating its height. */
export function Accordion(props: AccordionProps): JSX.Element {
  const id = createUniqueId();
  const [own, setOwn] = createSignal(false);
  const open = (): boolean => (typeof props.open === "boolean" ? props.open : own());
  let region: HTMLDivElement | undefined;
  let timer: ReturnType<typeof setTimeout> | undefined;

  // From the current height to the target, then back to auto so that the content may grow.
  const animate = (opening: boolean): void => {
    if (!region) return;
    clearTimeout(timer);
    const element = region;
    const duration = animationSpeedFast(element);
    const full = `${element.scrollHeight}px`;
    element.style.height = opening ? "0px" : full;
    void element.offsetHeight;
    element.style.height = opening ? full : "0px";
    timer = setTimeout(() => {
      if (opening) element.style.height = "";
    }, duration);
  };

  createEffect(on(open, (now) => animate(now), { defer: true }));
  onCleanup(() => clearTimeout(timer));

  const toggle = (): void => {
    const next = !open();
    if (typeof props.open !== "boolean") setOwn(next);
    props.onOpenStateChange?.(next);
  };

  return (
    <div class={classNames(open() && styles.open)}>
      {/* A direct listener: delegated events would make importing this module need a document. */}
      <button type="button" class={styles.header} aria-expanded={open()} aria-controls={id} on:click={toggle}>
        <span>{props.title}</span>
        <span class={classNames("material-symbols-outlined", styles.icon)} aria-hidden="true">
          expand_more
        </span>
      </button>
      <div
        id={id}
        ref={(element) => (region = element)}
        class={styles.region}
        role="region"
        aria-hidden={open() ? undefined : "true"}
        style={{ height: untrack(open) ? undefined : "0px" }}
      >
        {props.children}
      </div>
    </div>
  );
}
