/*
 * Tries one input against several parsers in turn and calls abort, which a fuzzer records as a
 * crash, when an accepted input breaks a rule. Refused input is a normal outcome and only skips
 * the checks behind that parser. The layouts are built once in signatures() and shared by later
 * runs, while the frame's route or the first byte picks among them. Values that a read accepts go
 * through canonical, which holds the write and reread check for whole messages and single
 * arguments alike.
 */
#include "fuzz_layouts.h"

#include <cstdlib>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "auth/text_auth.h"
#include "flatweave/message.h"
#include "net/control_request.h"
#include "net/multipart.h"
#include "tavix/arguments.h"
#include "tavix/frame.h"

namespace peer::fuzz {

namespace {

namespace fw = flatweave;

struct Signatures {
  fw::Registry r;
  std::vector<const fw::Layout*> messages;
  std::vector<std::vector<const fw::Layout*>> arguments;

  Signatures() {
    const fw::Layout* u8 = r.scalar(fw::Scalar::u8);
    const fw::Layout* u32 = r.scalar(fw::Scalar::u32);
    const fw::Layout* str = r.string_ref();
    // An optional is an enumeration with a one-byte tag, 0 without a payload or 1 with one. The
    // caller passes the alignment its payload needs: 8 for a string, 4 for u32, 1 for a bool.
    auto optional = [&](const char* name, const fw::Layout* payload, std::uint64_t align) {
      return r.enumeration(name, fw::Scalar::u8, {{"None", {0, r.unit()}}, {"Some", {1, payload}}}, align);
    };
    const fw::Layout* opt_str = optional("OptionalString", str, 8);
    const fw::Layout* opt_f64 = optional("OptionalF64", r.scalar(fw::Scalar::f64), 8);
    const fw::Layout* opt_bool = optional("OptionalBool", r.scalar(fw::Scalar::boolean), 1);
    const fw::Layout* opt_i64 = optional("OptionalI64", r.scalar(fw::Scalar::i64), 8);
    const fw::Layout* opt_u32 = optional("OptionalU32", u32, 4);
    const fw::Layout* kind = r.enumeration("GenericTableColumnKind", fw::Scalar::u8,
                                           {{"String", {0, r.unit()}},
                                            {"Number", {1, r.unit()}},
                                            {"Money", {2, r.unit()}},
                                            {"Boolean", {3, r.unit()}}},
                                           1);
    // kind is one byte, and 7 bytes of padding bring it to 8, the alignment the structure is
    // given; SessionInfo does the same with 4 + 4 for its id.
    const fw::Layout* column = r.structure("GenericTableColumn",
                                           {{"name", str},
                                            {"strings", r.slice_ref(opt_str)},
                                            {"numbers", r.slice_ref(opt_f64)},
                                            {"booleans", r.slice_ref(opt_bool)},
                                            {"quantities", r.slice_ref(opt_i64)},
                                            {"kind", r.padded(kind, 7)}},
                                           8);
    const fw::Layout* table =
        r.structure("GenericTable", {{"name", str}, {"columns", r.slice_ref(column)}}, 8);
    const fw::Layout* format =
        r.enumeration("Format", fw::Scalar::u8, {{"Xlsx", {0, r.unit()}}, {"Pdf", {1, r.unit()}}});
    const fw::Layout* options = r.structure("TableStreamOptions", {{"order_by", u32}}, 4);
    const fw::Layout* session = r.structure("SessionInfo",
                                            {{"id", r.padded(u32, 4)},
                                             {"permissions", r.slice_ref(u8)},
                                             {"username", str},
                                             {"permission_bits", r.slice_ref(str)},
                                             {"quantity_scale", r.padded(u8, 7)},
                                             {"quantity_display_scale", r.padded(u8, 7)}},
                                            8);
    const fw::Layout* row = r.structure("Row",
                                        {{"id", r.padded(u32, 4)},
                                         {"name", r.pooled_str()},
                                         {"amount", r.scalar(fw::Scalar::i64, true)},
                                         {"note", opt_str}},
                                        8);
    const fw::Layout* page =
        r.structure("Page", {{"rows", r.slice_ref(row)}, {"total", r.padded(u32, 4)}}, 8);
    // Tree is declared before it is defined because its children field needs a pointer to the type
    // itself.
    fw::Layout* tree = r.declare_struct("Tree");
    r.define_struct(
        tree, {{"label", str}, {"c", r.scalar(fw::Scalar::character)}, {"children", r.slice_ref(tree)}}, 8);

    // The first input byte selects a position in this list: with seven entries, byte 9 gives 9 % 7
    // = 2, the pooled Page. Reordering or adding entries changes what stored inputs exercise.
    messages = {table, session, r.pooled_root(page), r.pooled_root(r.slice_ref(row)), tree, opt_u32, str};
    arguments = {{},
                 {str, str},
                 {table, format},
                 {options, opt_u32, opt_str},
                 {u32},
                 {tree, opt_bool, r.slice_ref(u32)}};
  }
};

const Signatures& signatures() {
  static const Signatures s;
  return s;
}

// A validated value is written canonically; that message must validate and write back to the same
// bytes (bytes, not values, are compared, so that NaN payloads compare equal).
std::vector<std::uint8_t> canonical(const fw::Layout* layout, const nlohmann::json& value) {
  std::vector<std::uint8_t> bytes;
  try {
    // The value comes from a successful read, so a refusal to write it means that reader and
    // writer disagree about what is valid; that aborts instead of counting as bad input.
    bytes = fw::write_message(layout, value);
  } catch (const fw::WriteError&) {
    std::abort();
  }
  const fw::ReadResult again = fw::read_message(bytes, layout);
  if (!again.ok) std::abort();
  try {
    if (fw::write_message(layout, again.value) != bytes) std::abort();
  } catch (const fw::WriteError&) {
    std::abort();
  }
  return bytes;
}

// The rest of the bytes as the body of a control request: a request the parser lets through keeps
// inside the bounds it promises, and a refusal always says why.
void check_control(std::uint8_t selector, std::string_view body) {
  const auto& actions = net::control_actions();
  // The selector is not wrapped around: a byte past the end of the list passes the name "unknown"
  // instead.
  const std::string_view action = selector < actions.size() ? actions[selector] : std::string_view("unknown");
  const net::ControlParse parsed = net::parse_control(action, body);
  if (!parsed.request) {
    if (parsed.refusal.empty()) std::abort();
    return;
  }
  std::visit(
      [](const auto& request) {
        using T = std::decay_t<decltype(request)>;
        // Request types without a branch here pass unchecked, so a new type with a bound needs its
        // own. The code is tested only for a fault of kind fail.
        if constexpr (std::is_same_v<T, net::control::CallFault>) {
          if (request.kind == net::control::CallFault::Kind::fail && (request.code < 1 || request.code > 18))
            std::abort();
        } else if constexpr (std::is_same_v<T, net::control::Hold>) {
          if (request.ms > net::kMaximumHoldMs) std::abort();
        } else if constexpr (std::is_same_v<T, net::control::MessageLimit>) {
          if (request.bytes < net::kMinimumMessageLimit || request.bytes > net::kMaximumMessageLimit)
            std::abort();
        } else if constexpr (std::is_same_v<T, net::control::GenerateTable>) {
          if (request.rows > net::kMaximumGeneratedRows) std::abort();
        } else if constexpr (std::is_same_v<T, net::control::Vector>) {
          // Bytes a read accepted come back unchanged through base64.
          std::vector<std::uint8_t> again;
          if (!net::from_base64(net::to_base64(request.bytes), again) || again != request.bytes) std::abort();
        } else if constexpr (std::is_same_v<T, net::control::Rows>) {
          if (!request.rows.is_array()) std::abort();
        }
      },
      *parsed.request);
}

}  // namespace

void fuzz_one(const std::uint8_t* data, std::size_t size) {
  const Signatures& s = signatures();
  const std::span<const std::uint8_t> bytes(data, size);
  tavix::Frame frame;
  tavix::FrameError error;
  if (tavix::parse_frame(bytes, fw::kDefaultMaximumMessageBytes, frame, error)) {
    const auto& layouts = s.arguments[frame.header.route % s.arguments.size()];
    std::vector<nlohmann::json> values;
    std::string problem;
    // Each argument must survive on its own, then the rewritten arguments, joined, must be
    // readable under the same layouts. The reread values are not compared, since canonical has
    // already compared the bytes of each.
    if (tavix::read_arguments(frame.body, layouts, values, problem)) {
      std::vector<std::vector<std::uint8_t>> written;
      for (std::size_t i = 0; i < layouts.size(); ++i) written.push_back(canonical(layouts[i], values[i]));
      std::vector<nlohmann::json> reread;
      if (!tavix::read_arguments(tavix::join_arguments(written), layouts, reread, problem)) std::abort();
    }
  }
  // The same bytes as an authentication message: one that is accepted is exactly what a client makes.
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // A fixed time makes an input give the same result on each run. It lies half an hour into hour
  // 481000, so the division below yields 481000.
  constexpr std::int64_t kNow = 481000LL * auth::kHourMs + 1'800'000;
  // Every user name gets this digest, so no name is refused for being unknown and acceptance
  // depends on the text alone.
  static const auth::Digest digest = auth::sha256("fuzz");
  const auth::Reply reply =
      auth::check_message(text, kNow, [](std::string_view) { return std::optional<auth::Digest>(digest); });
  // Rebuilding uses only the current hour, the digest and the accepted name, so any other
  // difference in the text, such as a second spelling of the same message, aborts.
  if (reply.outcome == auth::Outcome::ok &&
      auth::make_message(static_cast<std::uint64_t>(kNow / auth::kHourMs), digest, reply.username) != text)
    std::abort();
  // The same bytes as an upload's body: every part it reads lies inside that body.
  if (const auto read = net::multipart::read(text, "fuzz");
      const auto* parts = std::get_if<std::vector<net::multipart::Part>>(&read)) {
    for (const net::multipart::Part& part : *parts) {
      // A part may end exactly where the text ends: in a body of 10 bytes, 4 bytes at offset 6
      // pass and 5 bytes there abort.
      if (part.body.data() < text.data() || part.body.data() + part.body.size() > text.data() + text.size())
        std::abort();
    }
  }
  // The checks below spend the first byte as a selector, so an empty input ends here.
  if (size == 0) return;
  check_control(data[0], text.substr(1));
  const fw::Layout* layout = s.messages[data[0] % s.messages.size()];
  const fw::ReadResult r = fw::read_message(bytes.subspan(1), layout);
  if (r.ok) (void)canonical(layout, r.value);
}

}  // namespace peer::fuzz
