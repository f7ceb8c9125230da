/** References that an image element loads as they stand: inline data, object URLs, addresses and paths. */
const DIRECT_PREFIXES = ["data:", "blob:", "http:", "https:", "/"] as const;

/** Where the file service of the interface's own origin keeps uploaded images. */
const FILES_PATH = "/files";

/** The address an image element loads for a category's image reference (an uploaded id, a path or an address). */
export function categoryImagePath(reference: string): string {
  const lower = reference.toLowerCase();
  if (DIRECT_PREFIXES.some((prefix) => lower.startsWith(prefix))) return reference;
  return `${FILES_PATH}/${encodeURIComponent(reference)}`;
}

/**
 * Uploads a chosen image to the file service (its cookie authenticates the request) and returns the id the
 * service gave it. A refused upload or an empty answer fails with the text users see.
 */
export async function uploadCategoryImage(file: File, send: typeof fetch = fetch): Promise<string> {
  const body = new FormData();
  body.append("file", file);
  const response = await send(FILES_PATH, { method: "POST", body, credentials: "same-origin" });
  if (!response.ok) throw new Error(`Caricamento immagine non riuscito (${response.status}).`);
  const id = (await response.text()).trim();
  if (id === "") throw new Error("Il server non ha restituito l'identificativo dell'immagine.");
  return id;
}
