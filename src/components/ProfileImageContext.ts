import { createContext, useContext } from "solid-js";

/** Replaces the avatar that the application frame shows for the logged-in user. */
export type SetProfileImage = (imageUrl: string) => void;

export const PROFILE_IMAGE_CONTEXT_MISSING = "ProfileImageContext is not available";

export const ProfileImageContext = createContext<SetProfileImage>();

/** The frame's avatar setter; outside the frame it throws. */
export function useProfileImage(): SetProfileImage {
  const set = useContext(ProfileImageContext);
  if (!set) throw new Error(PROFILE_IMAGE_CONTEXT_MISSING);
  return set;
}
