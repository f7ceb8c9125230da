import { createSignal, onCleanup, splitProps, type JSX } from "solid-js";
import { observeResize } from "../../utils/observers";
import type { InputElement, InputFormatter } from "./input-editor";
import { TextInput, type TextInputProps } from "./TextInput";

export type InputTextAreaProps = Omit<TextInputProps<string>, "format" | "empty" | "rows" | "onEnter"> & {
  /** @default 4 */
  rows?: number;
  /** The height follows the content. */
  autoGrow?: boolean;
};

const identity: InputFormatter<string> = Object.freeze({
  format: (value: string) => value,
  parse: (text: string) => text,
});

/** A multi-line text input; Enter adds a line. */
export function InputTextArea(props: InputTextAreaProps): JSX.Element {
  const [own, rest] = splitProps(props, ["rows", "autoGrow", "inputRef", "onInput"]);
  const [height, setHeight] = createSignal<string>();
  let element: HTMLTextAreaElement | undefined;
  let frame: number | undefined;

  // At most one measurement per animation frame.
  const measure = (): void => {
    if (own.autoGrow !== true || frame !== undefined || !element) return;
    frame = requestAnimationFrame(() => {
      frame = undefined;
      if (!element) return;
      const style = getComputedStyle(element);
      const borders = parseFloat(style.borderTopWidth) + parseFloat(style.borderBottomWidth);
      setHeight(undefined);
      setHeight(`${element.scrollHeight + (Number.isFinite(borders) ? borders : 0)}px`);
    });
  };
  onCleanup(() => {
    if (frame !== undefined) cancelAnimationFrame(frame);
  });

  const bind = (bound: InputElement): void => {
    element = bound as HTMLTextAreaElement;
    own.inputRef?.(bound);
    if (own.autoGrow === true) {
      const subscription = observeResize(element, measure);
      onCleanup(() => subscription.unsubscribe());
    }
    measure();
  };

  return (
    <TextInput<string>
      {...rest}
      rows={own.rows ?? 4}
      format={identity}
      empty=""
      inputRef={bind}
      elementStyle={own.autoGrow === true ? { height: height(), resize: "none" } : undefined}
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
