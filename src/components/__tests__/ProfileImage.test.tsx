// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { cleanup, render, screen } from "@solidjs/testing-library";
import { generatedAvatarUrl } from "../generatedAvatarUrl";
import { ProfileImage } from "../ProfileImage";
import { PROFILE_IMAGE_CONTEXT_MISSING, ProfileImageContext, useProfileImage } from "../ProfileImageContext";

afterEach(cleanup);

describe("ProfileImage", () => {
  it.each([
    ["the picture", "data:image/png;base64,AA==", "data:image/png;base64,AA=="],
    ["the avatar for an empty picture", "", generatedAvatarUrl("Mario Rossi")],
    ["the avatar without a picture", undefined, generatedAvatarUrl("Mario Rossi")],
  ])("shows %s", (_case, imageUrl, source) => {
    render(() => <ProfileImage imageUrl={imageUrl} username="Mario Rossi" class="foto" />);
    const image = screen.getByRole("img", { name: "Immagine profilo" });
    expect(image.getAttribute("src")).toBe(source);
    expect(image.className).toBe("foto");
  });

  it("takes its alternative text", () => {
    render(() => <ProfileImage username="a" alt="Foto di a" />);
    expect(screen.getByRole("img", { name: "Foto di a" })).toBeTruthy();
  });
});

describe("ProfileImageContext", () => {
  it("hands the frame's setter to descendants and refuses use outside it", () => {
    const seen: string[] = [];
    const Child = () => {
      useProfileImage()("data:new");
      return null;
    };
    render(() => (
      <ProfileImageContext.Provider value={(url) => seen.push(url)}>
        <Child />
      </ProfileImageContext.Provider>
    ));
    expect(seen).toEqual(["data:new"]);
    expect(() => render(() => <Child />)).toThrow(PROFILE_IMAGE_CONTEXT_MISSING);
  });
});
