import type { JSX } from "solid-js";
import { generatedAvatarUrl } from "./generatedAvatarUrl";

export interface ProfileImageProps {
  class?: string;
  style?: JSX.CSSProperties;
  /** The picture; empty or absent shows the generated avatar of `username`. */
  imageUrl?: string | null;
  username?: string | null;
  /** @default "Immagine profilo" */
  alt?: string;
}

/** A user's picture, or the round avatar with the initials. */
export function ProfileImage(props: ProfileImageProps): JSX.Element {
  const source = (): string => {
    const url = props.imageUrl;
    return url ? url : generatedAvatarUrl(props.username);
  };
  return <img class={props.class} style={props.style} src={source()} alt={props.alt ?? "Immagine profilo"} />;
}
