import { createEffect, createSignal, on, onCleanup, splitProps, type JSX } from "solid-js";
import { observeResize } from "../../utils/observers";
import { classNames } from "../class-names";
import { createScrollController } from "../layout/scroll-controller";
import type { InputElement, InputFormatter } from "./input-editor";
import { TextInput, type TextInputProps } from "./TextInput";
import styles from "./InputTextArea.module.css";

export type InputTextAreaProps = Omit<
  TextInputProps<string>,
  "format" | "empty" | "rows" | "onEnter" | "frame"
> & {
  /** @default 4 */
  rows?: number;
  /** The height follows the content; without it the text scrolls under the toolkit's own scrollbar. */
  autoGrow?: boolean;
};

const identity: InputFormatter<string> = Object.freeze({
  format: (value: string) => value,
  parse: (text: string) => text,
});

/** A multi-line text input; Enter adds a line. */
export function InputTextArea(props: InputTextAreaProps): JSX.Element {
  const [own, rest] = splitProps(props, ["rows", "autoGrow", "inputRef", "onInput", "editorRef", "class"]);
  const [height, setHeight] = createSignal<string>();
  const [element, setElement] = createSignal<HTMLTextAreaElement>();
  const [frame, setFrame] = createSignal<HTMLDivElement>();
  const [value, setValue] = createSignal<() => unknown>(() => undefined);
  let frameRequest: number | undefined;

  // At most one measurement per animation frame.
  const measure = (): void => {
    if (own.autoGrow !== true || frameRequest !== undefined || !element()) return;
    frameRequest = requestAnimationFrame(() => {
      frameRequest = undefined;
      const area = element();
      if (!area) return;
      const style = getComputedStyle(area);
      const borders = parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth);
      setHeight(undefined);
      setHeight(`${area.scrollHeight + (Number.isFinite(borders) ? borders : 0)}px`);
    });
  };
  onCleanup(() => {
    if (frameRequest !== undefined) cancelAnimationFrame(frameRequest);
  });

  createEffect(() => {
    const area = element();
    if (!area || own.autoGrow !== true) return;
    const subscription = observeResize(area, measure);
    onCleanup(() => subscription.unsubscribe());
  });
  createEffect(() => {
    const area = element();
    const host = frame();
    if (!area || !host) return;
    const controller = createScrollController({
      viewport: area,
      host,
      horizontal: false,
      // A field in a page: a wheel over a text that does not scroll (or is at its end) moves the page.
      containViewport: false,
      label: props.label,
    });
    // Typing is seen by the controller itself; a value written from outside is not.
    createEffect(on(value(), () => controller.refresh(), { defer: true }));
    onCleanup(controller.dispose);
  });

  return (
    <TextInput<string>
      {...rest}
      rows={own.rows ?? 4}
      format={identity}
      empty=""
      class={classNames(own.autoGrow !== true && styles.bare, own.class)}
      inputRef={(bound: InputElement) => {
        setElement(bound as HTMLTextAreaElement);
        own.inputRef?.(bound);
        measure();
      }}
      editorRef={(editor) => {
        setValue(() => editor.value);
        own.editorRef?.(editor);
      }}
      elementStyle={own.autoGrow === true ? { height: height(), resize: "none" } : undefined}
      frame={
        own.autoGrow === true
          ? undefined
          : (area) => (
              <div ref={setFrame} class={styles.frame}>
                {area}
              </div>
            )
      }
      onInput={(event) => {
        measure();
        own.onInput?.(event);
      }}
      onValueChange={(value) => {
        measure();
        rest.onValueChange?.(value);
      }}
    />
  );
}
