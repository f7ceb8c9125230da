import { isCanonicalHex, isPlainObject, requireHex, requireStableId } from "./canonical";
import { TavixError, TavixRangeError } from "./errors";

/** The only protocol generation this client speaks. */
export const MANIFEST_PROTOCOL_MAJOR = 2;

export interface TavixEndpointContract {
  readonly stableId: string;
  readonly requestHash: string;
  readonly signatureHash?: string;
}

/** The generated service manifest, sent as the client hello. */
export interface TavixManifest {
  readonly protocolMajor: number;
  readonly protocolMinor: number;
  readonly serializationRevision: string;
  readonly serviceName: string;
  readonly fingerprint: string;
  readonly endpoints: Readonly<Record<string, TavixEndpointContract>>;
}

/** One manifest endpoint as the handshake needs it, in manifest order. */
export interface ManifestEntry {
  readonly key: string;
  readonly stableId: string;
  readonly partial: boolean;
}

export interface CheckedManifest {
  readonly hello: Uint8Array;
  readonly entries: readonly ManifestEntry[];
}

const nonEmpty = (value: unknown): boolean => typeof value === "string" && value.length > 0;

function checkEntry(key: string, contract: unknown): ManifestEntry {
  requireHex(key, "MANIFEST_KEY", "manifest endpoint contract signature is not canonical hexadecimal");
  if (!isPlainObject(contract))
    throw new TavixError("MANIFEST_CONTRACT", "Tavix manifest endpoint contract is invalid");
  const stableId = requireStableId(contract.stableId, "manifest endpoint");
  const requestHash = requireHex(
    contract.requestHash,
    "MANIFEST_REQUEST_HASH",
    "manifest endpoint request signature is not canonical hexadecimal",
  );
  const signature = contract.signatureHash;
  if (signature !== undefined) {
    requireHex(signature, "MANIFEST_SIGNATURE", "manifest endpoint signature is not canonical hexadecimal");
  }
  if (key !== (signature ?? requestHash)) {
    throw new TavixError("MANIFEST_KEY", "Tavix manifest endpoint key differs from its contract signature");
  }
  return { key, stableId, partial: signature === undefined };
}

/** Checks the manifest before anything is sent, and encodes the hello. */
export function checkManifest(manifest: TavixManifest, maximumMessageBytes: number): CheckedManifest {
  const minor = manifest.protocolMinor;
  if (manifest.protocolMajor !== MANIFEST_PROTOCOL_MAJOR || !Number.isSafeInteger(minor) || minor < 0) {
    throw new TavixError(
      "MANIFEST_PROTOCOL",
      "Tavix generated manifest uses an incompatible protocol version",
    );
  }
  if (!nonEmpty(manifest.serializationRevision) || !nonEmpty(manifest.serviceName)) {
    throw new TavixError("MANIFEST_INCOMPLETE", "Tavix generated manifest is incomplete");
  }
  if (!isCanonicalHex(manifest.fingerprint)) {
    throw new TavixError("MANIFEST_FINGERPRINT", "manifest fingerprint is not canonical hexadecimal");
  }
  if (!isPlainObject(manifest.endpoints)) {
    throw new TavixError("MANIFEST_ENDPOINTS", "Tavix manifest endpoints must be a flat signature map");
  }
  const seen = new Set<string>();
  const entries = Object.entries(manifest.endpoints).map(([key, contract]) => {
    const entry = checkEntry(key, contract);
    if (seen.has(entry.stableId)) {
      throw new TavixError("MANIFEST_DUPLICATE", "Tavix manifest contains a duplicate endpoint");
    }
    seen.add(entry.stableId);
    return entry;
  });
  const hello = new TextEncoder().encode(JSON.stringify(manifest));
  if (hello.byteLength > maximumMessageBytes) {
    throw new TavixRangeError("HELLO_TOO_LARGE", "Tavix client hello exceeds maximumMessageBytes");
  }
  return { hello, entries };
}
