/*
 * Turns a JSON tree into a flat list of nodes and rebuilds the tree from such a list. A node comes
 * before its children and its `end` is the index just past its last descendant, so a reader can
 * hop from sibling to sibling. Encoder appends nodes while it recurses and fills in `end`
 * afterwards. Decoder treats the list as untested input: it checks spans, counts and depth as it
 * descends, and throws DocumentError at the first breach.
 */
#include "service/agent_document.h"

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

namespace peer::service::agent_document {

namespace {

using json = nlohmann::json;

// The order counts: the decoder takes kinds below kArray as scalars.
enum Kind : std::uint32_t {
  kNull = 0,
  kBoolean = 1,
  kSigned = 2,
  kUnsigned = 3,
  kNumber = 4,
  kString = 5,
  kArray = 6,
  kObject = 7,
};

// Up to 2^53 - 1, or 9007199254740991, a double holds integers exactly.
constexpr std::uint64_t kMaxExact = (std::uint64_t{1} << 53) - 1;

DocumentError range(const char* text) { return {DocumentError::Class::range, text}; }
DocumentError type(const char* text) { return {DocumentError::Class::type, text}; }

// A node carries all nine fields whatever its kind, because read_node refuses one that lacks any
// of them.
json blank_node(const std::string& key) {
  return {{"signed", 0},   {"unsigned", 0}, {"number", 0.0}, {"key", key},   {"text", ""},
          {"kind", kNull}, {"end", 0},      {"length", 0},   {"reserved", 0}};
}

class Encoder {
 public:
  json nodes = json::array();

  // For [1,[2]] the nodes are the outer array, 1, the inner array and 2, with ends 4, 2, 4, 4 and
  // lengths 2, 0, 1, 0.
  void visit(const Value& value, const std::string& key, std::size_t depth) {
    // Checked before appending: node number kMaxNodes still fits and the next is refused. The root
    // has depth 0, so a value at depth 64 passes.
    if (nodes.size() >= kMaxNodes || depth > kMaxDepth) throw range("Document exceeds its limits");
    const std::size_t index = nodes.size();
    nodes.push_back(blank_node(key));
    json& node = nodes[index];
    switch (value.type()) {
      case Value::value_t::null:
        break;
      case Value::value_t::boolean:
        node["kind"] = kBoolean;
        node["unsigned"] = value.get<bool>() ? 1 : 0;
        break;
      case Value::value_t::number_integer: {
        const auto v = value.get<std::int64_t>();
        // The library stores an integer as signed or unsigned depending on how it was made, so
        // both cases apply the same threshold and equal numbers encode alike. Negative ones stay
        // signed.
        if (v > static_cast<std::int64_t>(kMaxExact)) {
          node["kind"] = kUnsigned;
          node["unsigned"] = static_cast<std::uint64_t>(v);
        } else {
          node["kind"] = kSigned;
          node["signed"] = v;
        }
        break;
      }
      case Value::value_t::number_unsigned: {
        const auto v = value.get<std::uint64_t>();
        if (v > kMaxExact) {
          node["kind"] = kUnsigned;
          node["unsigned"] = v;
        } else {
          node["kind"] = kSigned;
          node["signed"] = static_cast<std::int64_t>(v);
        }
        break;
      }
      case Value::value_t::number_float: {
        const double v = value.get<double>();
        // JSON has no spelling for infinity or NaN.
        if (!std::isfinite(v)) throw range("Expected a finite number");
        node["kind"] = kNumber;
        node["number"] = v;
        break;
      }
      case Value::value_t::string:
        node["kind"] = kString;
        node["text"] = value.get<std::string>();
        break;
      case Value::value_t::array:
        node["kind"] = kArray;
        node["length"] = value.size();
        for (const Value& element : value) visit(element, "", depth + 1);
        break;
      case Value::value_t::object:
        node["kind"] = kObject;
        node["length"] = value.size();
        for (const auto& [name, member] : value.items()) visit(member, name, depth + 1);
        break;
      // Reached by the library's binary and discarded values.
      default:
        throw type("Unsupported document value");
    }
    // `node` may have moved while the children were appended.
    nodes[index]["end"] = nodes.size();
  }
};

// The fields of one received node; a field of the wrong type makes the node invalid.
struct Node {
  std::int64_t signed_value = 0;
  std::uint64_t unsigned_value = 0;
  double number = 0;
  // Points into the received document, as `text` does, so a Node must not outlive it.
  const json* key = nullptr;
  const json* text = nullptr;
  std::uint64_t kind = 0;
  std::uint64_t end = 0;
  std::uint64_t length = 0;
  std::uint64_t reserved = 0;
};

// Returns false if the field is absent or not a number. An integer is accepted for a floating
// field, but 1.0 is refused for an integer one.
template <typename T>
bool field(const json& node, const char* name, T& out) {
  const auto it = node.find(name);
  if (it == node.end() || !it->is_number()) return false;
  if constexpr (std::is_floating_point_v<T>) {
    out = it->get<T>();
  } else {
    if (!it->is_number_integer()) return false;
    if constexpr (std::is_unsigned_v<T>) {
      // Converting -1 to unsigned would wrap to a huge value, so negatives are refused first.
      if (!it->is_number_unsigned() && it->get<std::int64_t>() < 0) return false;
    }
    out = it->get<T>();
  }
  return true;
}

Node read_node(const json& node) {
  Node n;
  const bool ok = node.is_object() && field(node, "signed", n.signed_value) &&
                  field(node, "unsigned", n.unsigned_value) && field(node, "number", n.number) &&
                  field(node, "kind", n.kind) && field(node, "end", n.end) &&
                  field(node, "length", n.length) && field(node, "reserved", n.reserved);
  if (!ok) throw range("Invalid document node");
  const auto key = node.find("key");
  const auto text = node.find("text");
  if (key == node.end() || !key->is_string() || text == node.end() || !text->is_string())
    throw range("Invalid document node");
  n.key = &*key;
  n.text = &*text;
  return n;
}

class Decoder {
 public:
  explicit Decoder(const json& nodes) : nodes_(nodes), count_(nodes.size()) {}

  Value resolve(std::size_t index, std::size_t depth) const {
    if (depth > kMaxDepth) throw range("Invalid document depth");
    const Node n = read_node(nodes_[index]);
    // An end beyond the index keeps the span from being empty, and one within the count keeps
    // later reads inside the list.
    if (n.end <= index || n.end > count_ || n.reserved != 0) throw range("Invalid document node");
    // Kinds above kObject skip this block and end in the type error below.
    if (n.kind < kArray) {
      if (n.end != index + 1 || n.length != 0) throw range("Scalar has children");
      if ((n.kind == kBoolean && n.unsigned_value > 1) || (n.kind == kNumber && !std::isfinite(n.number)))
        throw range("Invalid scalar");
    }
    switch (n.kind) {
      case kNull:
        return nullptr;
      case kBoolean:
        return n.unsigned_value != 0;
      case kSigned:
        return n.signed_value;
      case kUnsigned:
        return n.unsigned_value;
      case kNumber:
        return n.number;
      case kString:
        return n.text->get<std::string>();
      case kArray:
      case kObject:
        return container(index, n, depth);
      default:
        throw type("Invalid document kind");
    }
  }

 private:
  // Hops over the direct children by their ends. In the [1,[2]] example the outer array visits
  // nodes 1 and 2, then reaches 4 and stops with two children, matching its length.
  Value container(std::size_t index, const Node& n, std::size_t depth) const {
    std::vector<std::size_t> children;
    std::vector<std::string> names;
    std::set<std::string> seen;
    bool distinct = true;
    for (std::size_t f = index + 1; f < n.end;) {
      const Node child = read_node(nodes_[f]);
      // The first test guarantees that the loop advances, the second that a child stays inside its
      // parent.
      if (child.end <= f || child.end > n.end) throw range("Invalid document child");
      if (n.kind == kObject) {
        const auto& name = child.key->get_ref<const std::string&>();
        // A repeated name is only noted here, so a malformed later sibling still gives its range
        // error ahead of the type error.
        distinct = distinct && seen.insert(name).second;
        names.push_back(name);
      }
      children.push_back(f);
      f = child.end;
    }
    if (children.size() != n.length || !distinct) throw type("Invalid document children");
    if (n.kind == kArray) {
      Value out = Value::array();
      for (const std::size_t f : children) out.push_back(resolve(f, depth + 1));
      return out;
    }
    Value out = Value::object();
    // The ordered value keeps members in the order of their nodes.
    for (std::size_t i = 0; i < children.size(); ++i) out[names[i]] = resolve(children[i], depth + 1);
    return out;
  }

  const json& nodes_;
  std::size_t count_;
};

}  // namespace

json encode(const Value& value) {
  Encoder encoder;
  encoder.visit(value, "", 0);
  return {{"nodes", std::move(encoder.nodes)}};
}

Value decode(const json& document) {
  // A document that is no object also yields end(), so the next test covers a wrong type and a
  // missing key together.
  const auto it = document.is_object() ? document.find("nodes") : document.end();
  if (it == document.end() || !it->is_array() || it->empty() || it->size() > kMaxNodes)
    throw range("Invalid document size");
  const json& nodes = *it;
  std::uint64_t end = 0;
  // The root must span the whole list, or nodes after it would go unread without an error.
  if (!nodes[0].is_object() || !field(nodes[0], "end", end) || end != nodes.size())
    throw range("Trailing document nodes");
  return Decoder(nodes).resolve(0, 0);
}

}  // namespace peer::service::agent_document
