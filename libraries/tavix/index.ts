export {
  TavixErrorCode,
  TavixRemoteError,
  TavixTransportClosedError,
  TavixError,
  TavixRangeError,
  TavixTypeError,
  TavixAggregateError,
} from "./errors";
export {
  FrameKind,
  ReturnedResourceKind,
  HEADER_BYTES,
  PROTOCOL_MAJOR,
  readFrame,
  readFrameUnchecked,
  writeRequestHeader,
  writeFrameHeader,
  returnedResourceOf,
} from "./frame";
export type { FrameHeader, DecodedFrame } from "./frame";
export { createParserCodec, voidCodec, resourceCodec, decodeErrorBody } from "./codec";
export type {
  BodyCodec,
  BodyParser,
  BodyWriter,
  CompiledParserLike,
  ParserCodec,
  PreparedWriter,
  PreparingWriter,
  WriterSessionLike,
} from "./codec";
export { createArgumentCodec, MAX_ARGUMENTS } from "./argumentCodec";
export type { ArgumentCodec } from "./argumentCodec";
export { TavixClient } from "./client";
export type { GeneratedCall, GeneratedResponseDecoder, TavixClientOptions } from "./client";
export type { GeneratedCallStatus } from "./pendingRequest";
export type { TavixManifest, TavixEndpointContract } from "./manifest";
export type { PartialEndpointMetadata } from "./routes";
export type { TavixTransport, TransportReservation } from "./transport";
export { TavixStream, DEFAULT_SUBSCRIPTION_WINDOW } from "./stream";
export type { EncodedStream, OpenedStream, StreamObserver, StreamSubscription } from "./stream";
export { CLOSED_STREAM_MEMORY } from "./closedStreams";
export { TavixRemoteObject } from "./remoteObject";
export { TavixClientStream } from "./clientStream";
export {
  TavixWebSocketTransport,
  PROTOCOL_FAILURE_CLOSE_CODE,
  PROTOCOL_FAILURE_CLOSE_REASON,
} from "./websocket";
export type { WebSocketLike } from "./websocket";
