/*
 * Builds a small service catalog from JSON written in code, so that tests need no generated folder
 * for it, and prepares demo data and stored permissions. Short helpers make type descriptions,
 * which test_types_json gathers into named records and test_service_json uses as arguments and
 * results; make_test_catalog passes both to the service's loader. Endpoints refer to records by
 * name, so a record used in one function must be defined in the other. The permission helper works
 * on the context's database, which load_demo opens.
 */
#include "test_catalog.h"

#include <SQLiteCpp/SQLiteCpp.h>

#include "store/database.h"

namespace peer::testing {

using nlohmann::json;

namespace {

// `split` marks a 64-bit number that travels as an upper and a lower half.
json scalar(const char* name, bool split = false) {
  return {{"kind", "scalar"}, {"scalar", name}, {"split", split}};
}
json text() { return {{"kind", "string"}}; }
json pooled() { return {{"kind", "pooledStr"}}; }
json unit() { return {{"kind", "unit"}}; }
json seq(json element) { return {{"kind", "seq"}, {"element", std::move(element)}}; }
// `padding` is the number of bytes after the value: a u32 with 4 or a u8 with 7 fills 8 bytes, so
// that the next field or row starts aligned.
json padded(json value, int padding) {
  return {{"kind", "padded"}, {"value", std::move(value)}, {"padding", padding}};
}
json record(const char* name) { return {{"kind", "record"}, {"name", name}}; }
// Wraps the root of a message whose rows hold pooled texts, as the page and the batches of TestRow
// do.
json pooled_root(json root) { return {{"kind", "pooledRoot"}, {"root", std::move(root)}}; }

// `size` is not computed, so it must be changed together with the fields. InvalidationEvent shows
// the sum: 8 for the sequence, 8 for the padded id and 16 for the list make 32.
json structure(const char* name, int minimum, std::size_t size,
               const std::vector<std::pair<const char*, json>>& fields) {
  json list = json::array();
  for (const auto& [n, t] : fields) list.push_back({{"name", n}, {"type", t}});
  return {{"name", name},         {"kind", "struct"}, {"minimumAlignment", minimum},
          {"alignment", minimum}, {"size", size},     {"fields", list}};
}

// `minimum` follows the payload's own alignment, for example 1 for a bool, 4 for a u32 and 8 for a
// text.
json optional(const char* name, json payload, int minimum) {
  return {{"name", name},
          {"kind", "enum"},
          {"tag", "u8"},
          {"minimumAlignment", minimum},
          {"variants",
           {{{"name", "None"}, {"discriminant", "0"}, {"type", unit()}},
            {{"name", "Some"}, {"discriminant", "1"}, {"type", std::move(payload)}}}}};
}

json format_enum(const char* name) {
  return {{"name", name},
          {"kind", "enum"},
          {"tag", "u8"},
          {"minimumAlignment", 1},
          {"size", 1},
          {"variants",
           {{{"name", "Xlsx"}, {"discriminant", "0"}, {"type", unit()}},
            {{"name", "Pdf"}, {"discriminant", "1"}, {"type", unit()}}}}};
}

json endpoint(const char* module, const char* method, const char* kind, json arguments, json result,
              json item = nullptr) {
  // The counter is never reset, so ids and hashes differ between endpoints, and also between two
  // catalogs made in one process. The first endpoint gets stable id 7919, the second 15838. Tests
  // should read these values from the catalog and not write them down.
  static int counter = 0;
  ++counter;
  char hash[65];
  // 64 hexadecimal digits and the closing zero fill the 65 bytes exactly.
  std::snprintf(hash, sizeof hash, "%064x", counter);
  char request[65];
  std::snprintf(request, sizeof request, "%064x", counter + 1000);
  json args = json::array();
  // An argument is its type (named "arg") or {name, type}.
  for (json& a : arguments) {
    // A type description has "kind" at its top level and a {name, type} pair does not, which is
    // how the two forms are told apart.
    args.push_back(a.contains("kind") ? json{{"name", "arg"}, {"type", std::move(a)}} : std::move(a));
  }
  json e = {{"module", module},       {"method", method},
            {"kind", kind},           {"stableId", std::to_string(counter * 7919)},
            {"requestHash", request}, {"signatureHash", hash},
            {"arguments", args}};
  // An endpoint without an item type answers once and gets "result". One with an item type is a
  // stream and gets "initial" for its first answer and "item" for what follows.
  if (item.is_null()) {
    e["result"] = {{"type", std::move(result)}};
  } else {
    e["initial"] = {{"type", std::move(result)}};
    e["item"] = {{"type", std::move(item)}};
  }
  return e;
}

}  // namespace

json test_types_json() {
  json records = json::array();
  records.push_back(structure("SessionInfo", 8, 72,
                              {{"id", padded(scalar("u32"), 4)},
                               {"permissions", seq(scalar("u8"))},
                               {"username", text()},
                               {"permission_bits", seq(text())},
                               {"quantity_scale", padded(scalar("u8"), 7)},
                               {"quantity_display_scale", padded(scalar("u8"), 7)}}));
  // Written out because structure() makes only named structs without offsets. The padded u32 takes
  // bytes 0 to 7, so the text starts at 8, and its 16 bytes end the row at 24.
  json id_label = {{"name", "IdLabelRow"},
                   {"kind", "tuple"},
                   {"minimumAlignment", 8},
                   {"size", 24},
                   {"fields",
                    {{{"name", "0"}, {"offset", 0}, {"type", padded(scalar("u32"), 4)}},
                     {{"name", "1"}, {"offset", 8}, {"type", text()}}}}};
  records.push_back(id_label);
  records.push_back(structure(
      "InvalidationEvent", 8, 32,
      {{"sequence", scalar("u64")}, {"actor_user_id", padded(scalar("u32"), 4)}, {"domains", seq(text())}}));
  records.push_back(optional("OptionalString", text(), 8));
  records.push_back(optional("OptionalF64", scalar("f64"), 8));
  records.push_back(optional("OptionalBool", scalar("bool"), 1));
  records.push_back(optional("OptionalI64", scalar("i64"), 8));
  records.push_back(optional("OptionalU32", scalar("u32"), 4));
  records.push_back({{"name", "GenericTableColumnKind"},
                     {"kind", "enum"},
                     {"tag", "u8"},
                     {"minimumAlignment", 1},
                     {"variants",
                      {{{"name", "String"}, {"discriminant", "0"}, {"type", unit()}},
                       {{"name", "Number"}, {"discriminant", "1"}, {"type", unit()}},
                       {{"name", "Money"}, {"discriminant", "2"}, {"type", unit()}},
                       {{"name", "Boolean"}, {"discriminant", "3"}, {"type", unit()}},
                       {{"name", "Quantity"}, {"discriminant", "4"}, {"type", unit()}}}}});
  // One text and four lists of 16 bytes each make 80, and the padded kind brings the size to 88.
  records.push_back(structure("GenericTableColumn", 8, 88,
                              {{"name", text()},
                               {"strings", seq(record("OptionalString"))},
                               {"numbers", seq(record("OptionalF64"))},
                               {"booleans", seq(record("OptionalBool"))},
                               {"quantities", seq(record("OptionalI64"))},
                               {"kind", padded(record("GenericTableColumnKind"), 7)}}));
  records.push_back(
      structure("GenericTable", 8, 32, {{"name", text()}, {"columns", seq(record("GenericTableColumn"))}}));
  records.push_back(format_enum("GenericTableExportFormat"));
  records.push_back(format_enum("TableExportFormat"));
  records.push_back(structure("TableStreamOptions", 4, 4, {{"order_by", scalar("u32")}}));
  // A small row that still has a padded, a pooled and a split field, so tests on it pass through
  // each of these forms.
  records.push_back(
      structure("TestRow", 8, 24,
                {{"id", padded(scalar("u32"), 4)}, {"name", pooled()}, {"amount", scalar("i64", true)}}));
  records.push_back(
      structure("TestPage", 8, 24, {{"rows", seq(record("TestRow"))}, {"total", padded(scalar("u32"), 4)}}));
  return {{"records", records}};
}

json test_service_json() {
  json endpoints = json::array();
  endpoints.push_back(
      endpoint("events", "invalidations", "event", json::array(), unit(), record("InvalidationEvent")));
  endpoints.push_back(endpoint("general", "get_session_info", "call", json::array(), record("SessionInfo")));
  endpoints.push_back(
      endpoint("general", "get_tipi_documento", "call", json::array(), seq(record("IdLabelRow"))));
  // An export's first answer carries no data, hence the unit, and its items are lists of bytes.
  endpoints.push_back(endpoint("table_exports", "export_table", "export",
                               json::array({record("GenericTable"), record("GenericTableExportFormat")}),
                               unit(), seq(scalar("u8"))));
  endpoints.push_back(endpoint("test_rows", "get_rows", "table",
                               json::array({record("TableStreamOptions"), record("OptionalU32")}),
                               pooled_root(record("TestPage")), pooled_root(seq(record("TestRow")))));
  // Takes the arguments of get_rows in the same order and adds the format at the end.
  endpoints.push_back(endpoint(
      "test_rows", "get_rows_export", "export",
      json::array({record("TableStreamOptions"), record("OptionalU32"), record("TableExportFormat")}), unit(),
      seq(scalar("u8"))));
  endpoints.push_back(
      endpoint("utils_error_reporting", "report_error", "call", json::array({text(), text()}), unit()));
  // A feed with arguments: an interval and a count; tests give it their own handler.
  endpoints.push_back(endpoint("test_feed", "ticks", "event", json::array({scalar("u32"), scalar("u32")}),
                               unit(), scalar("u32")));
  // These arguments are named, since with plain types both would be called "arg".
  endpoints.push_back(endpoint("test_users", "update_password", "call",
                               json::array({json{{"name", "id"}, {"type", scalar("u32")}},
                                            json{{"name", "password"}, {"type", text()}}}),
                               unit()));
  endpoints.push_back(endpoint("utils_fileserver", "login", "call", json::array(), text()));
  return {{"protocolMajor", 2},
          {"protocolMinor", 0},
          {"serializationRevision", "flatweave-2026-07-15"},
          {"serviceName", "Vantrel"},
          {"fingerprint", std::string(64, 'a')},
          {"endpoints", endpoints}};
}

// Each call builds a new catalog that belongs to the caller. The service description goes first,
// the types second.
std::unique_ptr<service::Catalog> make_test_catalog() {
  return service::load_catalog(test_service_json(), test_types_json());
}

// The path must exist in the catalog, because the result of find is dereferenced directly.
std::size_t endpoint_index(const service::Catalog& catalog, const std::string& path) {
  return catalog.find(path)->index;
}

std::unique_ptr<app::DataSet> load_demo_data() {
  auto data =
      std::make_unique<app::DataSet>(app::DataSet::load_folder(std::string(PEER_SOURCE_DIR) + "/data/demo"));
  return data;
}

// Both members are replaced and come from the same demo folder, so the loaded data and the
// database belong together.
void load_demo(app::Context& context) {
  context.data = load_demo_data();
  context.db = store::Database::open({"", std::string(PEER_SOURCE_DIR) + "/data/demo", false});
}

// Replaces the user's permissions as a whole: the old rows are deleted first, so an empty list
// leaves the user with none. The context must already have a database. No transaction is opened
// here, so if an insert throws, the deletion and earlier inserts stay unless the caller has opened
// one.
void set_stored_flags(app::Context& context, std::uint32_t user_id, const std::vector<std::string>& flags) {
  SQLite::Database& db = context.db->sql();
  SQLite::Statement clear(db, "DELETE FROM user_permissions WHERE user_id = ?");
  clear.bind(1, static_cast<std::int64_t>(user_id));
  clear.exec();
  SQLite::Statement add(db, "INSERT INTO user_permissions (user_id, permission) VALUES (?, ?)");
  for (const std::string& flag : flags) {
    add.bind(1, static_cast<std::int64_t>(user_id));
    add.bind(2, flag);
    add.exec();
    // A statement that has run must be reset before new values can be bound to it for the next
    // flag.
    add.reset();
  }
}

}  // namespace peer::testing
