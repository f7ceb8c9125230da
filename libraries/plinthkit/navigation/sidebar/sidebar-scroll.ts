import { createSignal, onCleanup, type Accessor } from "solid-js";

export interface SidebarScrollState {
  readonly overflows: boolean;
  readonly above: boolean;
  readonly below: boolean;
}

const LOOP_STEP_PX = 4;
const PAGE_FRACTION = 0.7;

/** The overflow state of the sidebar's scroll viewport and the arrows' scrolling. */
export function useSidebarScroll(viewport: () => HTMLElement) {
  const [state, setState] = createSignal<SidebarScrollState>(
    { overflows: false, above: false, below: false },
    { equals: (a, b) => a.overflows === b.overflows && a.above === b.above && a.below === b.below },
  );
  let frame: number | undefined;

  const update = (): SidebarScrollState => {
    const element = viewport();
    const range = Math.max(0, element.scrollHeight - element.clientHeight);
    const next = { overflows: range > 1, above: element.scrollTop > 1, below: element.scrollTop < range - 1 };
    setState(next);
    return next;
  };
  const stopLoop = (): void => {
    if (frame !== undefined) cancelAnimationFrame(frame);
    frame = undefined;
  };
  const startLoop = (direction: -1 | 1): void => {
    stopLoop();
    const step = (): void => {
      viewport().scrollTop += direction * LOOP_STEP_PX;
      const next = update();
      frame = (direction < 0 ? next.above : next.below) ? requestAnimationFrame(step) : undefined;
    };
    frame = requestAnimationFrame(step);
  };
  const page = (direction: -1 | 1): void => {
    const element = viewport();
    element.scrollBy({ top: direction * element.clientHeight * PAGE_FRACTION, behavior: "smooth" });
  };

  let disposed = false;
  queueMicrotask(() => {
    if (disposed) return;
    const element = viewport();
    element.addEventListener("scroll", update, { passive: true });
    update();
  });
  onCleanup(() => {
    disposed = true;
    stopLoop();
    viewport().removeEventListener("scroll", update);
  });
  return { state: state as Accessor<SidebarScrollState>, update, startLoop, stopLoop, page };
}
