import card64 from "vantrel-logo-card-64.png";
import card128 from "vantrel-logo-card-128.png";
import header32 from "vantrel-logo-header-32.png";
import header64 from "vantrel-logo-header-64.png";

/**
 * The logo made small by the build, for where it is drawn a few dozen pixels wide: the full picture
 * (2048 pixels, the document's icon) would be decoded and scaled down on every paint of the first frame.
 */
export const SMALL_LOGO = Object.freeze({
  /** The login card's (up to 62 px), twice over on high-density screens. */
  card: { src: card64, srcset: `${card64} 1x, ${card128} 2x` },
  /** The header brand's (32 px), for the screen's density. */
  header: (pixelRatio: number): string => (pixelRatio > 1 ? header64 : header32),
});
