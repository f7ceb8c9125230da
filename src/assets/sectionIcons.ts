import { pathIconUrl, svgDataUrl } from "./svgDataUrl";
import machinesSelected from "./macchinari-di-produzione-selected.svg";
import machinesNotSelected from "./macchinari-di-produzione-not-selected.svg";

/** The two images of a section: white while selected, black otherwise. */
export interface SectionIconPair {
  readonly selected: string;
  readonly notSelected: string;
}

const CANVAS = 416;

const pair = (path: string): SectionIconPair =>
  Object.freeze({
    selected: pathIconUrl(CANVAS, path, "#ffffff"),
    notSelected: pathIconUrl(CANVAS, path, "#000000"),
  });

// Shapes only matter: the sidebar uses the icons as masks over the current text colour.
const circle = (cx: number, cy: number, r: number): string =>
  `M${cx - r} ${cy}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0z`;

export const sectionIcons = Object.freeze({
  // a closed box
  articoli: pair(
    "M208 32 376 112v192l-168 80-168-80V112zm0 44L104 124l104 50 104-50zM72 152v132l120 58V210zm152 58v132l120-58V152z",
  ),
  // a lorry
  fornitori: pair(`M24 96h240v192H24zm256 56h64l56 64v72H280z${circle(92, 320, 36)}${circle(324, 320, 36)}`),
  // a clipboard with an arrow coming in
  ordiniAFornitore: pair(
    "M144 40h128v40h64v312H80V80h64zm32 24v32h64V64zM112 112v248h192V112h-32v16H144v-16zm80 40h32v104l40-40 22 22-78 78-78-78 22-22 40 40z",
  ),
  // a factory with its chimney
  produzione: pair(
    "M32 384V176l104 64v-64l104 64v-64l56 34V48h64v336zm64-72v40h48v-40zm96 0v40h48v-40zm96 0v40h48v-40z",
  ),
  // a person
  clienti: pair(`${circle(208, 128, 80)}M48 384c0-88 72-144 160-144s160 56 160 144z`),
  // a shopping cart
  ordiniDaCliente: pair(
    `M16 48h72l16 48h296l-48 160H152l12 40h196v32H140L64 80H16z${circle(168, 368, 28)}${circle(328, 368, 28)}`,
  ),
  // a bar chart on its base line
  statistiche: pair("M48 368h320v32H48zm16-176h64v160H64zm112-112h64v272h-64zm112 64h64v208h-64z"),
  // drawn by hand as two files of the application
  macchinari: Object.freeze({ selected: machinesSelected, notSelected: machinesNotSelected }),
});

const gearPath = (): string => {
  // Eight teeth around a ring with a round hole; 24 units across.
  const points: string[] = [];
  const teeth = 8;
  for (let i = 0; i < teeth * 4; i++) {
    const angle = ((i - 0.5) * Math.PI) / (teeth * 2);
    const radius = i % 4 < 2 ? 11 : 8.5;
    points.push(
      `${(12 + radius * Math.cos(angle)).toFixed(2)} ${(12 + radius * Math.sin(angle)).toFixed(2)}`,
    );
  }
  return `M${points.join("L")}z${circle(12, 12, 3.5)}`;
};

/** The gear of the account menu's items: blue on a 24-unit canvas, labelled for assistive technology. */
export const settingsIconUrl = svgDataUrl(
  `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" role="img" aria-label="Impostazioni">` +
    `<title>Impostazioni</title><path fill="#2563eb" fill-rule="evenodd" d="${gearPath()}"/></svg>`,
);
