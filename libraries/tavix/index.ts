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
