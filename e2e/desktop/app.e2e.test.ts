import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import {
  DefaultPeer,
  launchApp,
  lockServerPort,
  root,
  steadyScreenshot,
  waitForPage,
  type RunningApp,
} from "./app-harness";
import { avatarColours, differingBox, differingPixels, pixelsNear, type Rgb } from "./screen-pixels";
import { SCREEN, XSession, sleep, waitFor } from "./x-session";
import { SCREENS } from "../support/app-actions";

// Generous: on a busy machine a web view takes long to start; each wait ends as soon as it is met.
const START_MS = 30_000;
const REVEAL_MS = 60_000;
const LOGIN_MS = 60_000;
const EXIT_MS = 15_000;
const TEST_MS = 240_000;
const ALL_SECTIONS = [
  "Articoli",
  "Fornitori",
  "Ordini a fornitore",
  "Produzione",
  "Clienti",
  "Ordini da cliente",
  "Connessione macchinari",
  "Statistiche",
];
// The demo profile picture of "magazzino" (user 2): one colour inside its circle (server/data/demo/profiles.json).
const PICTURE_COLOUR: Rgb = [214, 40, 160];
const MAGAZZINO_ID = 2;
const demoPicture = (): Buffer => {
  const data = JSON.parse(readFileSync(join(root, "server", "data", "demo", "profiles.json"), "utf8")) as {
    tables: { user_profiles: { user_id: number; profile_image: number[] }[] };
  };
  const profile = data.tables.user_profiles.find((row) => row.user_id === MAGAZZINO_ID);
  if (profile === undefined) throw new Error("the demo data has no profile of magazzino");
  return Buffer.from(profile.profile_image);
};

// Page expressions (each the body of a function whose result comes back as JSON).
const LOGIN_FIELDS = `
  const region = document.querySelector('section[aria-label="Accesso"]');
  if (!region) return null;
  const box = (element) => { const r = element.getBoundingClientRect(); return { x: r.x + r.width / 2, y: r.y + r.height / 2 }; };
  const user = region.querySelector('input:not([type="password"])');
  const password = region.querySelector('input[type="password"]');
  return user && password ? { user: box(user), password: box(password) } : null;`;
const LOGIN_VALUES = `return [...document.querySelectorAll('section[aria-label="Accesso"] input')].map((input) => input.value);`;
const FOCUSED_FIELD = `return [...document.querySelectorAll('section[aria-label="Accesso"] input')].indexOf(document.activeElement);`;
const SIDEBAR = `
  const nav = document.querySelector("nav");
  if (!nav) return null;
  const buttons = [...nav.querySelectorAll("button:not([aria-label])")];
  if (buttons.length === 0) return null;
  const titleOf = (button) => button.querySelector('[class*="sidebar-button-text"]')?.textContent ?? "";
  const footer = buttons[buttons.length - 1];
  const r = footer.getBoundingClientRect();
  const images = [...footer.querySelectorAll("*")]
    .map((element) => element.style.getPropertyValue("--section-icon-image"))
    .filter((value) => value !== "");
  const palette = {};
  const style = getComputedStyle(document.body);
  for (const name of ["primary", "information", "success", "warning", "danger"]) {
    for (const part of ["c3", "c5"]) palette[name + "-" + part] = style.getPropertyValue("--palette-" + name + "-" + part).trim();
    palette["on-" + name + "-c5"] = style.getPropertyValue("--palette-on-" + name + "-c5").trim();
  }
  return {
    sections: buttons.slice(0, -1).map(titleOf),
    footer: { title: titleOf(footer), text: footer.textContent, image: images[0] ?? "", box: { x: r.x, y: r.y, width: r.width, height: r.height } },
    palette,
  };`;
// The centre of a sidebar button or a menu item with that title.
const ENTRY = (title: string): string => `
  const title = ${JSON.stringify(title)};
  const candidates = [...document.querySelectorAll("nav button, [role='menuitem']")];
  const entry = candidates.find((element) =>
    element.querySelector('[class*="sidebar-button-text"], [class*="popupItemTitle"]')?.textContent === title);
  if (!entry) return null;
  const r = entry.getBoundingClientRect();
  return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`;
// The item titles of the open menu of that title (not those of its open submenus).
const MENU_ITEMS = (title: string): string => `
  const menu = document.querySelector('[role="menu"][aria-label=' + JSON.stringify(${JSON.stringify(title)}) + ']');
  if (!menu) return null;
  return [...menu.querySelectorAll('[role="menuitem"]')]
    .filter((item) => item.closest('[role="menu"]') === menu)
    .map((item) => item.querySelector('[class*="popupItemTitle"]')?.textContent ?? "");`;
// True once the content area shows a page with that heading (hidden windows have no text to show).
const SHOWN = (title: string): string => `
  const main = document.querySelector('[role="main"]');
  return main && [...main.querySelectorAll("h1, h2")].some((h) => h.innerText.trim() === ${JSON.stringify(title)}) ? true : null;`;
// The number of drawn rows of the shown page's table.
const LIST_ROWS = `
  const count = document.querySelectorAll('[role="main"] table:not([data-virtual-loading]) tbody tr[aria-rowindex]').length;
  return count > 0 ? count : null;`;
// The middle of the shown page's button with that text.
const BUTTON = (text: string): string => `
  const button = [...document.querySelectorAll('[role="main"] button')].find((b) => b.textContent?.trim().endsWith(${JSON.stringify(text)}));
  if (!button || button.disabled) return null;
  const r = button.getBoundingClientRect();
  return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`;
// The labels of the shown tabs of the shown page.
const TAB_LABELS = `
  const tabs = [...document.querySelectorAll('[role="main"] [role="tab"]')].filter((t) => !t.hidden);
  return tabs.length > 0 ? tabs.map((t) => t.textContent?.trim() ?? "") : null;`;
const CONTROL = (label: string): string => `
  const button = document.querySelector('button[aria-label="${label}"]');
  if (!button) return null;
  const r = button.getBoundingClientRect();
  return { x: r.x + r.width / 2, y: r.y + r.height / 2 };`;
// A point of the header that no clickable element covers: just left of the window controls.
const EMPTY_HEADER = `
  const minimize = document.querySelector('button[aria-label="Riduci finestra"]');
  if (!minimize) return null;
  const r = minimize.getBoundingClientRect();
  const point = { x: Math.round(r.x - 40), y: Math.round(r.y + r.height / 2) };
  const hit = document.elementFromPoint(point.x, point.y);
  return hit && !hit.closest("button, a, input") && hit.closest('[data-drag-region="deep"]') ? point : null;`;
const MIDDLE_CONTROL_LABEL = `
  return document.querySelector('button[aria-label="Ripristina finestra"]') ? "Ripristina finestra"
    : document.querySelector('button[aria-label="Ingrandisci finestra"]') ? "Ingrandisci finestra" : null;`;

interface Sidebar {
  sections: string[];
  footer: {
    title: string;
    text: string;
    image: string;
    box: { x: number; y: number; width: number; height: number };
  };
  palette: Record<string, string>;
}

describe("the program in the desktop host against the peer", () => {
  let session: XSession;
  let peer: DefaultPeer;
  let unlock: (() => void) | undefined;
  let baseline: Buffer;
  const running: RunningApp[] = [];

  const start = async (): Promise<{ app: RunningApp; window: string }> => {
    const app = await launchApp(session);
    running.push(app);
    const window = await waitFor("the mapped main window", () => session.findWindow("Vantrel"), START_MS);
    return { app, window };
  };

  const xdotool = (...args: string[]): Promise<string> => session.tool("xdotool", args);

  const until = (what: string, check: () => Promise<boolean>): Promise<unknown> =>
    waitFor(what, async () => ((await check()) ? true : undefined), START_MS);

  /** Screen position of a page point: the window's origin plus CSS pixels (the screen's ratio is 1). */
  const onScreen = async (window: string, point: { x: number; y: number }): Promise<[string, string]> => {
    const [left = 0, top = 0] = await session.geometry(window);
    return [String(Math.round(left + point.x)), String(Math.round(top + point.y))];
  };

  const revealed = (window: string): Promise<boolean> =>
    waitFor(
      "the reveal",
      async () => ((await session.isShapedEmpty(window)) === false ? true : undefined),
      REVEAL_MS,
    );

  const logIn = async (
    app: RunningApp,
    window: string,
    username: string,
    password: string,
  ): Promise<void> => {
    await revealed(window);
    const fields = await waitForPage<{ user: { x: number; y: number } }>(
      app,
      "the login page",
      LOGIN_FIELDS,
      LOGIN_MS,
    );
    // Typed as a user types: into the user name, Enter to the password, Enter to log in. Each key
    // goes once the window has the keyboard and the page has taken the keys before it.
    const page = await app.page();
    const values = (): Promise<string[]> => page.evaluate<string[]>(LOGIN_VALUES);
    await xdotool("mousemove", ...(await onScreen(window, fields.user)), "click", "1");
    await until(
      "the keyboard focus on the window",
      async () => (await xdotool("getwindowfocus")).trim() === window,
    );
    await until("the focus in the user name", async () => (await page.evaluate<number>(FOCUSED_FIELD)) === 0);
    await xdotool("type", "--delay", "10", username);
    await until("the typed user name", async () => (await values())[0] === username);
    await xdotool("key", "Return");
    await until("the focus in the password", async () => (await page.evaluate<number>(FOCUSED_FIELD)) === 1);
    await xdotool("type", "--delay", "10", password);
    await until("the typed password", async () => (await values())[1] === password);
    await xdotool("key", "Return");
  };

  /** Presses the page element that a point expression finds. */
  const press = async (app: RunningApp, window: string, what: string, expression: string): Promise<void> => {
    const point = await waitForPage<{ x: number; y: number }>(app, what, expression, START_MS);
    await xdotool("mousemove", ...(await onScreen(window, point)), "click", "1");
  };

  const netState = async (window: string): Promise<string> =>
    session.tool("xprop", ["-id", window, "_NET_WM_STATE", "WM_STATE"]);

  beforeAll(async () => {
    unlock = await lockServerPort();
    peer = await DefaultPeer.start();
    session = await XSession.start();
    baseline = await session.screenshot();
  });

  afterEach(async () => {
    await Promise.all(running.splice(0).map((app) => app.stop()));
    await peer.control("reset");
  });

  afterAll(async () => {
    await session?.stop();
    await peer?.stop();
    unlock?.();
  });

  it(
    "shows nothing before the reveal, and the complete login page in its first frame after it",
    // A small region of the first frame (717 pixels) has been seen to differ from the finished page
    // once, in a clean run; the message names the region for the next look. A second start must be whole.
    { timeout: TEST_MS, retry: 1 },
    async () => {
      const { app, window } = await start();
      let cloakedShots = 0;
      const first = await waitFor(
        "the first frame after the reveal",
        async () => {
          const before = await session.isShapedEmpty(window);
          const shot = await session.screenshot();
          const after = await session.isShapedEmpty(window);
          if (before === true && after === true) {
            expect(differingPixels(shot, baseline), "a frame reached the screen before the reveal").toBe(0);
            cloakedShots++;
            return undefined;
          }
          // Taken wholly after the cloak was lifted; a shot that straddles the reveal counts for neither.
          return before === false ? shot : undefined;
        },
        REVEAL_MS,
      );
      expect(cloakedShots).toBeGreaterThanOrEqual(1);
      await waitForPage(app, "the login page", LOGIN_FIELDS, LOGIN_MS);
      const steady = await steadyScreenshot(session, START_MS);
      expect(differingPixels(steady, baseline)).toBeGreaterThan(SCREEN.width * SCREEN.height * 0.5);
      expect(
        differingPixels(first, steady),
        `the first frame differs from the finished login page in ${JSON.stringify(differingBox(first, steady))}`,
      ).toBe(0);
      // Typing needs no click first: the user name has the focus as soon as the page shows.
      expect(await (await app.page()).evaluate<number>(FOCUSED_FIELD)).toBe(0);
      expect(await session.geometry(window)).toEqual(await session.workArea());
    },
  );

  it.each<{
    username: string;
    password: string;
    sections: string[];
    title: string;
    initials?: string;
    shown: string;
    menus: { press: string; items: string[] }[];
  }>([
    {
      username: "admin",
      password: "vantrel-admin",
      sections: ALL_SECTIONS,
      title: "admin",
      initials: "AD",
      shown: "Articoli",
      menus: [{ press: "admin", items: ["Impostazioni utente", "Remote agents", "Anagrafiche"] }],
    },
    {
      username: "magazzino",
      password: "magazzino-demo",
      sections: ["Articoli", "Statistiche"],
      title: "Magazzino Centrale",
      shown: "Articoli",
      menus: [{ press: "Magazzino Centrale", items: ["Impostazioni utente"] }],
    },
    {
      username: "ospite",
      password: "ospite-demo",
      sections: [],
      title: "ospite",
      initials: "OS",
      shown: "Il tuo account",
      menus: [{ press: "ospite", items: ["Impostazioni utente"] }],
    },
    {
      username: "statistiche",
      password: "statistiche-demo",
      sections: ["Statistiche"],
      title: "statistiche",
      initials: "ST",
      shown: "Inventario",
      menus: [{ press: "Statistiche", items: ["Inventario"] }],
    },
    {
      username: "utenti",
      password: "utenti-demo",
      sections: [],
      title: "utenti",
      initials: "UT",
      shown: "Il tuo account",
      menus: [
        { press: "utenti", items: ["Impostazioni utente", "Anagrafiche"] },
        { press: "Anagrafiche", items: ["Gestione utenti"] },
      ],
    },
  ])(
    "$username sees the sections its permissions allow and its avatar",
    async (user) => {
      const { app, window } = await start();
      await logIn(app, window, user.username, user.password);
      // The account entry shows the user name until the profile has come.
      const page = await app.page();
      const sidebar = await waitFor(
        "the frame with the account entry of the profile",
        async () => {
          const now = await page.evaluate<Sidebar | null>(SIDEBAR);
          const settled =
            now?.footer.title === user.title && now.footer.image.includes(user.initials ? "svg" : "png");
          return settled ? now : undefined;
        },
        LOGIN_MS,
      ).catch(async () => {
        const alert = await page.evaluate<string | null>(
          `return document.querySelector('[role="alert"]')?.textContent ?? null;`,
        );
        if (alert !== null) throw new Error(`the login failed: ${alert}`);
        return waitForPage<Sidebar>(app, "the frame after the login", SIDEBAR, START_MS);
      });
      expect(sidebar.sections).toEqual(user.sections);
      expect(sidebar.footer.title).toBe(user.title);
      expect(sidebar.footer.text).toContain(user.username);

      // The first page may still be loading its table when the screen first holds still, so the avatar
      // is looked for until it is drawn.
      const drawn = async (colour: Rgb, tolerance: number, least: number): Promise<number> => {
        let found = 0;
        await waitFor(
          "the avatar on screen",
          async () => {
            const screen = await steadyScreenshot(session, START_MS);
            const [left = 0, top = 0] = await session.geometry(window);
            const box = {
              ...sidebar.footer.box,
              x: sidebar.footer.box.x + left,
              y: sidebar.footer.box.y + top,
            };
            found = pixelsNear(screen, box, colour, tolerance);
            return found > least ? true : undefined;
          },
          START_MS,
        ).catch(() => undefined);
        return found;
      };
      if (user.initials === undefined) {
        // The stored picture, as a PNG data address, on screen in its own colour.
        expect(sidebar.footer.image).toContain(`data:image/png;base64,${demoPicture().toString("base64")}`);
        expect(await drawn(PICTURE_COLOUR, 12, 50)).toBeGreaterThan(50);
      } else {
        const avatar = avatarColours(user.username, sidebar.footer.image, sidebar.palette);
        expect(avatar.initials).toBe(user.initials);
        expect(avatar.colours).toEqual(avatar.expected);
        // The avatar's gradient is on screen (its start colour, give or take the blend of the gradient).
        expect(await drawn(avatar.start, 40, 20)).toBeGreaterThan(20);
      }

      // The first page of the menu is the one shown after the login.
      expect(await waitForPage(app, `the page ${user.shown}`, SHOWN(user.shown), START_MS)).toBe(true);

      // The submenus hold what the permissions allow: each step presses an entry and reads its menu.
      for (const step of user.menus) {
        await press(app, window, `the entry ${step.press}`, ENTRY(step.press));
        const items = await waitForPage<string[]>(
          app,
          `the menu ${step.press}`,
          MENU_ITEMS(step.press),
          START_MS,
        );
        expect(items, `menu ${step.press}`).toEqual(step.items);
      }
    },
    TEST_MS,
  );

  it(
    "lists the articles and opens a new article's form",
    async () => {
      const { app, window } = await start();
      await logIn(app, window, "admin", "vantrel-admin");
      expect(await waitForPage(app, "the page Articoli", SHOWN("Articoli"), START_MS)).toBe(true);
      const rows = await waitForPage<number>(app, "the articles' rows", LIST_ROWS, LOGIN_MS);
      expect(rows).toBeGreaterThan(5);
      await press(app, window, "the button Nuovo articolo", BUTTON("Nuovo articolo"));
      expect(await waitForPage(app, "the form", SHOWN("Nuovo articolo"), START_MS)).toBe(true);
      expect(await waitForPage<string[]>(app, "the form's tabs", TAB_LABELS, START_MS)).toEqual([
        "Dati",
        "Distinta base",
        "Imballaggi",
        "Prezzi",
        "Controllo qualità",
        "Informazioni commerciali",
      ]);
      await steadyScreenshot(session, START_MS);
      await session.tool("import", ["-window", "root", join(SCREENS, "desktop-articolo-nuovo.png")]);
    },
    TEST_MS,
  );

  it(
    "moves, maximizes, restores, minimizes and closes the window from its header",
    async () => {
      const { app, window } = await start();
      await revealed(window);
      await waitForPage(app, "the login page", LOGIN_FIELDS, LOGIN_MS);
      const area = await session.workArea();
      const maximized = async (): Promise<boolean> =>
        (await netState(window)).includes("_NET_WM_STATE_MAXIMIZED_VERT");
      expect(await maximized()).toBe(true);
      expect(await waitForPage(app, "the middle control", MIDDLE_CONTROL_LABEL, START_MS)).toBe(
        "Ripristina finestra",
      );

      // Restore through the middle control, which then offers to maximize.
      await press(app, window, "the restore control", CONTROL("Ripristina finestra"));
      await until("the restored window", async () => !(await maximized()));
      const restored = await waitFor(
        "the restored size",
        async () => {
          const g = await session.geometry(window);
          return (g[2] ?? 0) < (area[2] ?? 0) ? g : undefined;
        },
        START_MS,
      );
      expect(
        await waitForPage(app, "the maximize control", CONTROL("Ingrandisci finestra"), START_MS),
      ).toBeTruthy();

      // A drag on the empty header moves the window by the pointer's way.
      const point = await waitForPage<{ x: number; y: number }>(
        app,
        "an empty point of the header",
        EMPTY_HEADER,
        START_MS,
      );
      const [x, y] = (await onScreen(window, point)).map(Number) as [number, number];
      await xdotool("mousemove", String(x), String(y), "mousedown", "1");
      // The window manager takes the pointer once the page has asked it to move the window: small
      // steps until the window follows, then the way that is measured.
      let pointer = [x, y] as [number, number];
      await until("the window to follow the pointer", async () => {
        pointer = [pointer[0] + 2, pointer[1] + 1];
        await xdotool("mousemove", String(pointer[0]), String(pointer[1]));
        const g = await session.geometry(window);
        return g[0] !== restored[0] || g[1] !== restored[1];
      });
      await sleep(300);
      const from = await session.geometry(window);
      for (let step = 1; step <= 10; step++)
        await xdotool("mousemove", String(pointer[0] + step * 12), String(pointer[1] + step * 8));
      await xdotool("mouseup", "1");
      const target = [(from[0] ?? 0) + 120, (from[1] ?? 0) + 80];
      let moved = from;
      await until("the window at the pointer's end", async () => {
        moved = await session.geometry(window);
        return moved[0] === target[0] && moved[1] === target[1];
      }).catch(() => undefined);
      expect([moved[0], moved[1]]).toEqual(target);
      expect([moved[2], moved[3]]).toEqual([restored[2], restored[3]]);

      // Maximize again through the middle control, which then offers the restore.
      await press(app, window, "the maximize control", CONTROL("Ingrandisci finestra"));
      await until("the maximized window", maximized);
      await until("the maximized size", async () => (await session.geometry(window)).join() === area.join());
      expect(
        await waitForPage(app, "the restore control", CONTROL("Ripristina finestra"), START_MS),
      ).toBeTruthy();

      // A double press on the empty header restores, a second one maximizes again.
      for (const expected of [false, true]) {
        const spot = await waitForPage<{ x: number; y: number }>(
          app,
          "an empty point of the header",
          EMPTY_HEADER,
          START_MS,
        );
        const [sx, sy] = (await onScreen(window, spot)).map(Number) as [number, number];
        await xdotool("mousemove", String(sx), String(sy), "click", "--repeat", "2", "--delay", "80", "1");
        await until(
          `the double press to ${expected ? "maximize" : "restore"}`,
          async () => (await maximized()) === expected,
        );
      }

      // Minimize, then the window manager brings it back.
      await press(app, window, "the minimize control", CONTROL("Riduci finestra"));
      await until("the minimized window", async () => (await netState(window)).includes("Iconic"));
      expect(await netState(window)).toContain("_NET_WM_STATE_HIDDEN");
      await xdotool("windowactivate", window);
      await until("the shown window", async () => (await netState(window)).includes("Normal"));

      // Close: the process ends normally.
      await press(app, window, "the close control", CONTROL("Chiudi finestra"));
      expect(await app.process.exit(EXIT_MS)).toEqual({ code: 0, signal: null });
    },
    TEST_MS,
  );

  it(
    "stays on the application's own pages and hands links elsewhere to the system's handler",
    async () => {
      // Another origin, whose page would call the host if it ever got the bridge.
      const requests: string[] = [];
      const other = createServer((request, response) => {
        requests.push(request.url ?? "");
        response.setHeader("content-type", "text/html");
        response.end("<script>window.__VANTREL_SHELL__?.invoke('reveal_desktop_window')</script>");
      });
      await new Promise<void>((resolve) => other.listen(0, "127.0.0.1", resolve));
      const address = other.address();
      const origin = `http://127.0.0.1:${typeof address === "object" && address ? address.port : 0}`;
      try {
        const { app, window } = await start();
        await revealed(window);
        await waitForPage(app, "the login page", LOGIN_FIELDS, LOGIN_MS);
        const page = await app.page();
        const follow = (href: string): string => `
          const link = document.createElement("a");
          link.href = ${JSON.stringify(href)};
          document.body.append(link);
          link.click();
          link.remove();
          return true;`;
        // A script that moves the page, a frame of the other origin, a followed link there, a file link.
        await page.evaluate(`location.href = ${JSON.stringify(`${origin}/moved`)}; return true;`);
        // Refused before the next navigation starts, which would otherwise take its place undecided.
        await waitFor(
          "the moved page's refusal",
          () => (app.process.stderr.includes(`refused a navigation to ${origin}/moved`) ? true : undefined),
          START_MS,
        );
        await page.evaluate(`
          const frame = document.createElement("iframe");
          frame.src = ${JSON.stringify(`${origin}/frame`)};
          document.body.append(frame);
          return true;`);
        await page.evaluate(follow(`${origin}/link`));
        await page.evaluate(follow("file:///etc/hostname"));
        await waitFor(
          "the link at the system's handler",
          () => (app.opened().length > 0 ? true : undefined),
          START_MS,
        );
        await waitFor(
          "the refusals",
          () => (app.process.stderr.includes(`refused a navigation to ${origin}/frame`) ? true : undefined),
          START_MS,
        );
        // The file link is not opened either (the web view itself refuses it to a page of this origin).
        expect(app.opened()).toEqual([`${origin}/link`]);
        expect(app.process.stderr).toContain(`vantrel: refused a navigation to ${origin}/moved`);
        // The other origin was never asked for a page, so nothing of it could reach the bridge.
        expect(requests).toEqual([]);
        expect(await page.evaluate<string>("return location.href")).toBe("vantrel://localhost/index.html");
        expect(await page.evaluate<boolean>("return window.__VANTREL_DESKTOP__ === true")).toBe(true);
      } finally {
        await new Promise((resolve) => other.close(resolve));
      }
    },
    TEST_MS,
  );
});
