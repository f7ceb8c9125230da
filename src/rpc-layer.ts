// What the login page and the frame need of the RPC layer: the generated bindings, the session's
// opening and the services of a connection. A chunk of its own (see rpc-layer-loader), so that the
// first screen neither loads nor evaluates the bindings.
export { api } from "./tavix-api";
export { callDescriptor } from "./tavix/callDescriptor";
export { openSession } from "./tavix/openSession";
export { wireText } from "./tavix/wire";
export { compileCodecsWhenIdle } from "./codec-warmup";
export {
  ErrorReporter,
  FileServerCookieKeeper,
  InvalidationListener,
} from "./remote-services/ConnectionServices";
