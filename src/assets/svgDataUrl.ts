/** An SVG document as a data URL: "data:image/svg+xml," and the percent-encoded text. */
export function svgDataUrl(document: string): string {
  return `data:image/svg+xml,${encodeURIComponent(document)}`;
}

/** A square icon of one path in one colour. */
export function pathIconUrl(viewBox: number, path: string, fill: string): string {
  return svgDataUrl(
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${viewBox} ${viewBox}">` +
      `<path fill="${fill}" fill-rule="evenodd" d="${path}"/></svg>`,
  );
}
