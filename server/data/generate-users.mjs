// Writes demo/users-generated.json: the reviewer, 300 more users with varied permissions, some profile
// pictures, and the permission tree in the server's own label forms. Deterministic, so the file only
// changes with this script: node server/data/generate-users.mjs
import { createHash } from "node:crypto";
import { readFileSync, writeFileSync } from "node:fs";
import { deflateSync } from "node:zlib";

const demo = new URL("./demo/", import.meta.url);
const bits = JSON.parse(readFileSync(new URL("users.json", demo), "utf8")).permission_bits;
const sha256 = (text) => createHash("sha256").update(text, "utf8").digest("hex");

// A small linear congruential generator: the same file on every run.
let state = 20_260_101;
const random = () => {
  state = (Math.imul(state, 1_103_515_245) + 12_345) >>> 0;
  return state / 2 ** 32;
};
const pick = (list) => list[Math.floor(random() * list.length)];

// --- the permission tree -------------------------------------------------------------------------

// Area and sub-area labels as the server writes them: any case, stray spaces.
const AREA_LABELS = {
  articoli: "ARTICOLI",
  clienti: " Clienti ",
  fornitori: "fornitori",
  gestione_utenti: "Gestione Utenti",
  impianti: "IMPIANTI",
  impostazioni: "impostazioni",
  produzione: "Produzione",
  runtime_agents: "runtime agents",
  statistiche: "STATISTICHE",
};
const SUB_LABELS = { ordini: "ordini", scarico: "Scarico", carico: "CARICO" };
const flagLabel = (flag) => (flag === "SORT_ROWS" ? " Sort Rows " : flag.replaceAll("_", " "));

const nodes = [];
const add = (parent, label, value = "") => {
  const id = nodes.length + 1;
  nodes.push({ id, parent, label, value });
  return id;
};
const areas = new Map();
const subs = new Map();
bits.forEach((name, index) => {
  const parts = name.split(".");
  const area = parts[0];
  if (!areas.has(area)) {
    // The statistics area names a parent the tree does not hold: it is shown at the top.
    areas.set(area, add(area === "statistiche" ? 9_999 : null, AREA_LABELS[area] ?? area));
  }
  let parent = areas.get(area);
  if (parts.length === 3) {
    const key = `${area}.${parts[1]}`;
    if (!subs.has(key)) subs.set(key, add(parent, SUB_LABELS[parts[1]] ?? parts[1]));
    parent = subs.get(key);
  }
  add(parent, flagLabel(parts.at(-1)), String(index));
});
// A group that holds no permission, and a node whose value is no bit index.
add(areas.get("impostazioni"), "ALTRO permesso");
add(areas.get("articoli"), "ESPORTAZIONE STORICA", "x12");

// --- the users ---------------------------------------------------------------------------------

const FIRST = [
  "Giulia",
  "Marco",
  "Luca",
  "Francesca",
  "Alessandro",
  "Chiara",
  "Matteo",
  "Sara",
  "Andrea",
  "Elena",
  "Davide",
  "Martina",
  "Simone",
  "Federica",
  "Stefano",
  "Valentina",
  "Paolo",
  "Silvia",
  "Roberto",
  "Laura",
  "Giorgio",
  "Anna",
  "Fabio",
  "Elisa",
  "Nicola",
  "Ilaria",
  "Riccardo",
  "Beatrice",
  "Lorenzo",
  "Camilla",
];
const LAST = [
  "Bianchi",
  "Rossi",
  "Russo",
  "Ferrari",
  "Esposito",
  "Romano",
  "Colombo",
  "Ricci",
  "Marino",
  "Greco",
  "Bruno",
  "Gallo",
  "Conti",
  "De Luca",
  "Mancini",
  "Costa",
  "Giordano",
  "Rizzo",
  "Lombardi",
  "Moretti",
  "Barbieri",
  "Fontana",
  "Santoro",
  "Mariani",
  "Rinaldi",
  "Caruso",
  "Ferrara",
  "Galli",
  "Martini",
  "Leone",
];
const AREAS = [...areas.keys()];

const users = [];
const permissions = [];
const profiles = [];
const taken = new Set(["admin", "magazzino", "ospite", "statistiche", "utenti", "revisore"]);

users.push({
  id: 6,
  username: "revisore",
  full_name: "Revisore dei conti",
  password_sha256: sha256("revisore-demo"),
  allow_global_statistics: 0,
});
permissions.push({ user_id: 6, permission: "gestione_utenti.VIEW" });

// A tiny PNG of one colour, for the profiles that carry a picture.
const CRC = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
const crc32 = (bytes) => {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
};
const chunk = (type, data) => {
  const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
  const out = Buffer.alloc(12 + data.length);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE(crc32(body), 8 + data.length);
  return out;
};
const png = (r, g, b) => {
  const size = 16;
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.from([0, ...Array.from({ length: size }, () => [r, g, b]).flat()]);
  const pixels = Buffer.concat(Array.from({ length: size }, () => row));
  return [
    ...Buffer.concat([
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk("IHDR", header),
      chunk("IDAT", deflateSync(pixels)),
      chunk("IEND", Buffer.alloc(0)),
    ]),
  ];
};

for (let n = 0; n < 300; n++) {
  const id = 7 + n;
  const first = n === 0 ? "Giulia" : pick(FIRST);
  const last = n === 0 ? "Bianchi" : pick(LAST);
  const base = `${first[0]}.${last.replaceAll(" ", "")}`.toLowerCase();
  let username = base;
  for (let k = 2; taken.has(username); k++) username = `${base}${k}`;
  taken.add(username);
  // Every eleventh user has no full name.
  const fullName = n % 11 === 10 ? "" : `${first} ${last}`;
  users.push({
    id,
    username,
    full_name: fullName,
    password_sha256: sha256(`${username}-demo`),
    allow_global_statistics: random() < 0.3 ? 1 : 0,
  });
  const granted = new Set();
  const areaCount = Math.floor(random() * 4);
  for (let a = 0; a < areaCount; a++) {
    const area = pick(AREAS);
    for (const name of bits) {
      if (name.startsWith(`${area}.`) && random() < 0.6) granted.add(name);
    }
  }
  for (const permission of [...granted].sort()) permissions.push({ user_id: id, permission });
  if (n % 5 === 1) {
    profiles.push({ user_id: id, profile_image: png(...[0, 1, 2].map(() => Math.floor(random() * 256))) });
  }
}

const lines = (rows) => rows.map((row) => `      ${JSON.stringify(row)}`).join(",\n");
const tables = { users, user_permissions: permissions, user_profiles: profiles, permission_nodes: nodes };
const body = Object.entries(tables)
  .map(([table, rows]) => `    ${JSON.stringify(table)}: [\n${lines(rows)}\n    ]`)
  .join(",\n");
writeFileSync(new URL("users-generated.json", demo), `{\n  "tables": {\n${body}\n  }\n}\n`);
