import { CFB } from "@e965/xlsx";

interface Container {
  readonly utils: { cfb_new(): unknown; cfb_add(container: unknown, name: string, bytes: Uint8Array): void };
  write(container: unknown, options: { type: "array" }): ArrayLike<number>;
}

/**
 * A workbook saved with a password, as the file's reader meets it: the package encrypted inside a
 * compound file (agile encryption), which SheetJS refuses as password-protected.
 */
export function passwordProtectedWorkbook(): Uint8Array {
  const container = CFB as Container;
  const file = container.utils.cfb_new();
  const xml =
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>' +
    '<encryption xmlns="http://schemas.microsoft.com/office/2006/encryption">' +
    '<keyData saltSize="16" blockSize="16" keyBits="256" hashSize="64" cipherAlgorithm="AES" ' +
    'cipherChaining="ChainingModeCBC" hashAlgorithm="SHA512" saltValue="AAAAAAAAAAAAAAAAAAAAAA=="/></encryption>';
  const info = new Uint8Array([4, 0, 4, 0, 0x40, 0, 0, 0, ...new TextEncoder().encode(xml)]);
  container.utils.cfb_add(file, "EncryptionInfo", info);
  container.utils.cfb_add(file, "EncryptedPackage", new Uint8Array(64));
  return Uint8Array.from(container.write(file, { type: "array" }));
}
