import { fireEvent } from "@solidjs/testing-library";

/** Presses a key where the focus is, as a user would; returns false when a handler consumed it. */
export function pressKey(key: string, init: KeyboardEventInit = {}): boolean {
  const target = document.activeElement ?? document.body;
  return fireEvent.keyDown(target, { key, ...init });
}

/** Waits for the frames after which focus moves. */
export const nextFrames = async (count = 3): Promise<void> => {
  for (let i = 0; i < count; i++) await new Promise((resolve) => requestAnimationFrame(resolve));
};
