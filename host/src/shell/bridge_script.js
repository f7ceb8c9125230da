// The start-up script the host injects into every page (host/BRIDGE.md). The host puts the run's
// key, the window label and the message handler's name in place of the three markers below.
(() => {
  "use strict";
  const key = __KEY__;
  const label = __LABEL__;
  const handler = window.webkit.messageHandlers.__HANDLER__;
  const post = handler.postMessage.bind(handler);
  // Taken now, so that a page replacing them later never sees the key.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const callbacks = new Map();
  let nextCallback = 1;

  const toBase64 = (bytes) => {
    let text = "";
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  };
  const encodeArgs = (args) => {
    const out = {};
    for (const [name, value] of Object.entries(args ?? {})) {
      if (value instanceof Uint8Array) out[name] = toBase64(value);
      else if (value instanceof ArrayBuffer) out[name] = toBase64(new Uint8Array(value));
      else if (ArrayBuffer.isView(value))
        out[name] = toBase64(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
      else out[name] = value;
    }
    return out;
  };
  const invoke = async (command, args) => {
    const reply = parse(await post(stringify({ key, command: String(command), args: encodeArgs(args) })));
    if (reply.ok) return reply.value;
    throw reply.error;
  };
  const registerCallback = (callback, once = false) => {
    const id = nextCallback++;
    callbacks.set(id, { callback, once });
    return id;
  };
  const removeCallback = (id) => {
    callbacks.delete(id);
  };
  const deliver = (givenKey, id, event) => {
    if (givenKey !== key) return;
    const entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    entry.callback(event);
  };

  const shell = Object.freeze({
    metadata: Object.freeze({ currentWindow: Object.freeze({ label }) }),
    invoke,
    registerCallback,
    removeCallback,
    deliver,
  });
  Object.defineProperty(window, "__VANTREL_SHELL__", { value: shell, enumerable: false });
  Object.defineProperty(window, "__VANTREL_DESKTOP__", { value: true, enumerable: false });

  // The dialog plug-in's boxes; the grants refuse them, so a call only rejects.
  window.alert = (message) => {
    invoke("dialog:message", { message: String(message) }).catch(() => {});
  };
  // A confirmation must be answered at once, and never "yes" by accident: no box can ask the user.
  window.confirm = () => {
    console.error("window.confirm: the confirmation dialog is not available; answered no");
    return false;
  };

  // The file service's cookie: the web view keeps no cookie for a page of the application's scheme
  // (it is no network scheme), so a written "AUTH" cookie goes to the host, which sends it with the
  // "/files" requests it forwards. The text is a credential: it is never logged.
  const cookieProperty = Object.getOwnPropertyDescriptor(Document.prototype, "cookie");
  if (cookieProperty?.get && cookieProperty.set) {
    const readCookies = cookieProperty.get;
    const writeCookie = cookieProperty.set;
    Object.defineProperty(document, "cookie", {
      configurable: true,
      enumerable: cookieProperty.enumerable,
      get() {
        return readCookies.call(this);
      },
      set(text) {
        writeCookie.call(this, text);
        const written = String(text);
        if (/^\s*AUTH\s*=/.test(written)) {
          invoke("keep_file_service_cookie", { cookie: written }).catch(() =>
            console.error("keep_file_service_cookie: the host did not take the file service's cookie"),
          );
        }
      },
    });
  }

  // Drag regions: data-drag-region "" or "true" (the element itself), "deep" (anything inside),
  // "false" (never). A clickable element does not drag unless it is marked itself.
  const clickable =
    "a,button,input,select,textarea,label,summary,[contenteditable]:not([contenteditable=false])";
  const clickableRoles = new Set([
    "button",
    "link",
    "menuitem",
    "tab",
    "checkbox",
    "radio",
    "switch",
    "option",
  ]);
  const isClickable = (element) =>
    element.matches(clickable) ||
    (element.hasAttribute("tabindex") && element.getAttribute("tabindex") !== "-1") ||
    clickableRoles.has(element.getAttribute("role"));
  const dragsFrom = (target) => {
    for (let node = target; node instanceof Element; node = node.parentElement) {
      const mark = node.getAttribute("data-drag-region");
      if (mark === "false") return false;
      if (mark === "deep") return true;
      if (mark === "" || mark === "true") {
        if (node === target) return true;
        continue;
      }
      if (isClickable(node)) return false;
    }
    return false;
  };
  // The drag starts on the first movement with the button held, not on the press: once the window
  // manager owns the pointer it swallows a second press, and a double press would never arrive.
  const DRAG_THRESHOLD_PX = 3;
  let pressed = null;
  const send = (command) => invoke(command, { label }).catch((error) => console.error(command, error));
  window.addEventListener("mousedown", (event) => {
    pressed = null;
    if (event.button !== 0 || !(event.target instanceof Element) || !dragsFrom(event.target)) return;
    event.preventDefault();
    if (event.detail === 2) {
      send("window:internal_toggle_maximize");
      return;
    }
    pressed = { x: event.screenX, y: event.screenY };
  });
  window.addEventListener("mousemove", (event) => {
    if (pressed === null) return;
    if ((event.buttons & 1) === 0) {
      pressed = null;
      return;
    }
    const moved = Math.max(Math.abs(event.screenX - pressed.x), Math.abs(event.screenY - pressed.y));
    if (moved < DRAG_THRESHOLD_PX) return;
    pressed = null;
    send("window:start_dragging");
  });
  window.addEventListener("mouseup", () => {
    pressed = null;
  });

  // External links: a "_blank" anchor, or any anchor with Ctrl or Shift, goes to the system's handler.
  const external = new Set(["http:", "https:", "mailto:", "tel:"]);
  window.addEventListener("click", (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const anchor = event.target instanceof Element ? event.target.closest("a") : null;
    if (!anchor || !anchor.href) return;
    if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    const url = new URL(anchor.href, location.href);
    if (!external.has(url.protocol)) return;
    event.preventDefault();
    invoke("opener:open_url", { url: url.href }).catch((error) => console.error("opener:open_url", error));
  });
})();
