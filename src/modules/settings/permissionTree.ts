import { wireText } from "../../tavix/wire";
import type { OptionalU32, OptionalU32View, PermissionNodeView } from "../../tavix-api/types";

/** One node of the permission tree as the window shows it. */
export interface PermissionTreeNode {
  readonly id: number;
  readonly parent: number | null;
  readonly label: string;
  /** The node's own bit, or null for a node that only groups others. */
  readonly bit: number | null;
  readonly children: readonly PermissionTreeNode[];
  /** The node's own bit, then every bit of its children in order: the subtree in preorder. */
  readonly permissionBits: readonly number[];
}

export interface PermissionTree {
  readonly roots: readonly PermissionTreeNode[];
  /** Every bit of the tree, preorder over the roots. */
  readonly bits: readonly number[];
}

/** A permission node as it arrives, or as a test writes it. */
export interface PermissionNodeInput {
  readonly id: number;
  readonly parent: OptionalU32 | OptionalU32View;
  readonly label: PermissionNodeView["label"] | string;
  readonly value: PermissionNodeView["value"] | string;
}

const LABELS: Readonly<Record<string, string>> = Object.freeze({
  articoli: "Articoli",
  clienti: "Clienti",
  fornitori: "Fornitori",
  impianti: "Impianti",
  produzione: "Produzione",
  impostazioni: "Impostazioni",
  "gestione utenti": "Gestione utenti",
  "runtime agents": "Remote agents",
  "automazione view": "Visualizza assegnazione agente",
  "automazione manage": "Modifica assegnazione agente",
  "script view": "Visualizza script",
  "script manage": "Modifica script",
  "plugin view": "Visualizza plugin abilitati",
  "plugin manage": "Aggiungi, rimuovi e abilita plugin",
  "plugin configuration view": "Visualizza impostazioni plugin",
  "plugin configuration manage": "Modifica impostazioni plugin",
  "plugins manage": "Aggiungi, rimuovi e abilita plugin",
  "variabili view": "Visualizza variabili",
  "allarmi view": "Visualizza allarmi",
  "storico view": "Visualizza storico",
  "logging manage": "Configura registrazione variabili",
  status: "Visualizza stato connessioni",
  "credentials view": "Visualizza certificati",
  "credentials manage": "Gestisci certificati",
  "configuration view": "Visualizza configurazione agente",
  "configuration manage": "Modifica configurazione agente",
  "plugins view": "Visualizza catalogo plugin",
  statistiche: "Statistiche",
  ordini: "Ordini",
  scarico: "Scarico",
  carico: "Carico",
  list: "Lista",
  "form insert": "Inserimento",
  "form update": "Modifica",
  "form get data": "Visualizzazione",
  delete: "Eliminazione",
  view: "Visualizzazione",
  manage: "Gestione",
  "configurazione macchinari distinta base": "Configurazione macchinari distinta base",
  "movimenti di magazzino": "Movimenti di magazzino",
  "utilizzo nelle distinte base": "Utilizzo nelle distinte base",
  "visualizza costi": "Visualizzazione costi",
  "visualizzazione distinta base": "Visualizzazione distinta base",
  "modifica distinta base": "Modifica distinta base",
  rettifica: "Rettifica",
  "rettifica massiva": "Rettifica massiva",
  annulla: "Annullamento",
  "configurazione macchine": "Modifica macchine e configurazioni",
  "configurazioni view": "Visualizza configurazioni macchina",
  "avvia produzione": "Avvia produzione",
  "controllo qualita": "Controllo qualità",
  "ordine di produzione": "Ordine di produzione",
  "produzione in corso": "Produzione in corso",
  "visualizzazione note": "Visualizzazione note",
  "modifica note": "Modifica note",
  "visualizzazione distinte nascoste": "Visualizzazione distinte nascoste",
  "sort rows": "Modifica priorità",
  "modifica produzione conclusa": "Modifica produzione conclusa",
  inventario: "Inventario",
  anagrafiche: "Anagrafiche",
});

/** The label shown for a permission as the server names it. */
export function permissionLabel(text: string): string {
  const key = text.trim().toLowerCase();
  const known = LABELS[key];
  if (known !== undefined) return known;
  return key === "" ? "" : key.charAt(0).toUpperCase() + key.slice(1);
}

const BIT_TEXT = /^\d+$/;

/** A value text that names a bit: a non-negative integer. */
export function permissionBit(value: string): number | null {
  if (!BIT_TEXT.test(value)) return null;
  const bit = Number(value);
  return Number.isSafeInteger(bit) ? bit : null;
}

const text = (value: PermissionNodeInput["label"]): string =>
  typeof value === "string" ? value : wireText(value);

interface MutableNode {
  id: number;
  parent: number | null;
  label: string;
  bit: number | null;
  children: MutableNode[];
  permissionBits: number[];
}

/** The tree of a permission list: children by parent, a node with a missing parent at the top. */
export function buildPermissionTree(list: readonly PermissionNodeInput[] | null | undefined): PermissionTree {
  const nodes: MutableNode[] = (list ?? []).map((node) => ({
    id: node.id,
    parent: node.parent.variant === "Some" ? (node.parent.value ?? null) : null,
    label: permissionLabel(text(node.label)),
    bit: permissionBit(text(node.value)),
    children: [],
    permissionBits: [],
  }));
  const byId = new Map<number, MutableNode>();
  for (const node of nodes) if (!byId.has(node.id)) byId.set(node.id, node);
  const roots: MutableNode[] = [];
  for (const node of nodes) {
    const parent = node.parent === null ? undefined : byId.get(node.parent);
    // A node that names itself (or a cycle) would never be reached from a root: it stays at the top.
    if (parent && parent !== node) parent.children.push(node);
    else roots.push(node);
  }
  const visited = new Set<MutableNode>();
  const collect = (node: MutableNode): number[] => {
    if (visited.has(node)) return [];
    visited.add(node);
    node.permissionBits = node.bit === null ? [] : [node.bit];
    for (const child of node.children) node.permissionBits.push(...collect(child));
    return node.permissionBits;
  };
  const bits = roots.flatMap(collect);
  return { roots, bits };
}

/** The bit count of a session (its bit names); without one, the tree's highest bit plus one. */
export function permissionBitCount(
  sessionBits: number | null | undefined,
  treeBits: readonly number[],
): number {
  if (sessionBits !== null && sessionBits !== undefined) return sessionBits;
  return treeBits.reduce((highest, bit) => Math.max(highest, bit + 1), 0);
}

/** Checked, unchecked, or indeterminate (null) for the node's bits in a bitmap. */
export function permissionSelection(bitmap: string, bits: readonly number[]): boolean | null {
  if (bits.length === 0) return false;
  const set = bits.filter((bit) => bitmap.charAt(bit) === "1").length;
  return set === 0 ? false : set === bits.length ? true : null;
}

/** The bitmap with the bits set or cleared; padded with "0" to the target length, never shortened. */
export function togglePermissionBits(
  bitmap: string,
  bits: readonly number[],
  checked: boolean,
  bitCount: number,
): string {
  if (bits.length === 0) return bitmap;
  const target = Math.max(bitCount, Math.max(...bits) + 1);
  const chars = bitmap.padEnd(target, "0").split("");
  for (const bit of bits) chars[bit] = checked ? "1" : "0";
  return chars.join("");
}

/** The nodes with children at least one of whose bits is set: what opens expanded. */
export function expandedForBitmap(roots: readonly PermissionTreeNode[], bitmap: string): Set<number> {
  const open = new Set<number>();
  const visit = (node: PermissionTreeNode): void => {
    if (node.children.length > 0 && node.permissionBits.some((bit) => bitmap.charAt(bit) === "1"))
      open.add(node.id);
    node.children.forEach(visit);
  };
  roots.forEach(visit);
  return open;
}
