import { createSignal, onCleanup, Show, type JSX } from "solid-js";
import { ActionButton, Button, createAction } from "@vantrel/plinthkit";
import {
  clampOffset,
  CROP_OUTPUT,
  cropLayout,
  cropSource,
  MAX_ZOOM,
  MIN_ZOOM,
  type CropOffset,
  type CropSize,
} from "./cropGeometry";
import styles from "./Settings.module.css";

export const CROP_CONTEXT_TEXT = "Impossibile elaborare il ritaglio.";
export const CROP_ENCODE_TEXT = "Impossibile creare il ritaglio.";

export interface CircularImageCropperProps {
  /** The chosen picture; each new file gets a new cropper. */
  readonly file: File | null;
  readonly onCancel: () => void;
  /** Receives the crop as PNG bytes, with the action's signal. */
  readonly onConfirm: (png: Uint8Array, signal: AbortSignal) => Promise<unknown>;
}

interface Drag {
  readonly pointer: number;
  readonly startX: number;
  readonly startY: number;
  readonly from: CropOffset;
}

/** The image encoded as PNG: the visible square drawn onto a 512 by 512 circle, transparent outside. */
export async function renderCrop(
  image: CanvasImageSource,
  natural: CropSize,
  zoom: number,
  offset: CropOffset,
): Promise<Uint8Array> {
  const canvas = document.createElement("canvas");
  canvas.width = CROP_OUTPUT;
  canvas.height = CROP_OUTPUT;
  const context = canvas.getContext("2d");
  if (!context) throw new Error(CROP_CONTEXT_TEXT);
  const source = cropSource(natural, cropLayout(natural, zoom, offset));
  const half = CROP_OUTPUT / 2;
  context.beginPath();
  context.arc(half, half, half, 0, 2 * Math.PI);
  context.closePath();
  context.clip();
  context.drawImage(image, source.x, source.y, source.width, source.height, 0, 0, CROP_OUTPUT, CROP_OUTPUT);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, "image/png"));
  if (!blob) throw new Error(CROP_ENCODE_TEXT);
  return new Uint8Array(await blob.arrayBuffer());
}

/** Crops a chosen picture to the circle of the account avatar: drag to frame it, zoom from 1 to 3. */
export function CircularImageCropper(props: CircularImageCropperProps): JSX.Element {
  return (
    <Show when={props.file} keyed>
      {(file) => <FileCropper file={file} onCancel={props.onCancel} onConfirm={props.onConfirm} />}
    </Show>
  );
}

function FileCropper(props: CircularImageCropperProps & { readonly file: File }): JSX.Element {
  const address = URL.createObjectURL(props.file);
  onCleanup(() => URL.revokeObjectURL(address));

  let image: HTMLImageElement | undefined;
  const [natural, setNatural] = createSignal<CropSize>({ width: 1, height: 1 });
  const [ready, setReady] = createSignal(false);
  const [zoom, setZoomValue] = createSignal(MIN_ZOOM);
  const [offset, setOffset] = createSignal<CropOffset>({ x: 0, y: 0 });
  const [dragging, setDragging] = createSignal(false);
  let drag: Drag | null = null;

  const layout = () => cropLayout(natural(), zoom(), offset());
  const setZoom = (value: number): void => {
    const next = Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, Number.isFinite(value) ? value : MIN_ZOOM));
    setZoomValue(next);
    setOffset((current) => clampOffset(natural(), next, current));
  };
  const moveTo = (event: PointerEvent, from: Drag): void =>
    void setOffset(
      clampOffset(natural(), zoom(), {
        x: from.from.x + event.clientX - from.startX,
        y: from.from.y + event.clientY - from.startY,
      }),
    );
  const endDrag = (): void => {
    drag = null;
    setDragging(false);
  };

  const onPointerDown = (event: PointerEvent): void => {
    if (!event.isPrimary || event.button !== 0 || drag) return;
    const viewport = event.currentTarget as HTMLElement;
    viewport.setPointerCapture(event.pointerId);
    drag = { pointer: event.pointerId, startX: event.clientX, startY: event.clientY, from: offset() };
    setDragging(true);
    event.preventDefault();
  };
  const onPointerMove = (event: PointerEvent): void => {
    if (drag && event.pointerId === drag.pointer) moveTo(event, drag);
  };
  const onPointerUp = (event: PointerEvent): void => {
    if (!drag || event.pointerId !== drag.pointer) return;
    moveTo(event, drag);
    endDrag();
  };
  const onPointerGone = (event: PointerEvent): void => {
    if (drag && event.pointerId === drag.pointer) endDrag();
  };

  const confirm = createAction({
    run: async (signal) => {
      if (!image) throw new Error(CROP_CONTEXT_TEXT);
      const png = await renderCrop(image, natural(), zoom(), offset());
      if (signal.aborted) return;
      await props.onConfirm(png, signal);
    },
  });

  return (
    <div class={styles.cropper}>
      <div class={styles.cropperShell}>
        <div
          class={styles.cropViewport}
          classList={{ [styles.cropDragging as string]: dragging() }}
          on:pointerdown={onPointerDown}
          on:pointermove={onPointerMove}
          on:pointerup={onPointerUp}
          on:pointercancel={onPointerGone}
          on:lostpointercapture={onPointerGone}
        >
          <img
            ref={(element) => (image = element)}
            class={styles.cropImage}
            src={address}
            alt="Ritaglia immagine profilo"
            draggable={false}
            style={{
              left: `${layout().left}px`,
              top: `${layout().top}px`,
              width: `${layout().width}px`,
              height: `${layout().height}px`,
            }}
            onLoad={(event) => {
              const loaded = event.currentTarget;
              setNatural({ width: loaded.naturalWidth || 1, height: loaded.naturalHeight || 1 });
              setReady(true);
              setOffset({ x: 0, y: 0 });
            }}
          />
        </div>
        <div class={styles.cropZoom}>
          <span class="material-symbols-outlined" aria-hidden="true">
            remove
          </span>
          <input
            type="range"
            aria-label="Zoom immagine"
            min={MIN_ZOOM}
            max={MAX_ZOOM}
            step={0.01}
            value={zoom()}
            on:input={(event) => setZoom(Number(event.currentTarget.value))}
          />
          <span class="material-symbols-outlined" aria-hidden="true">
            add
          </span>
        </div>
        <p class={styles.muted}>Trascina l'immagine per scegliere l'inquadratura.</p>
      </div>
      <div class={styles.formActions}>
        <Button variant="outlined" color="text" onClick={() => props.onCancel()}>
          Annulla
        </Button>
        <ActionButton action={confirm} icon="crop" disabled={!ready()}>
          Usa immagine
        </ActionButton>
      </div>
    </div>
  );
}
