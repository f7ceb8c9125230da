#include "service/sql_table.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <stdexcept>
#include <unordered_map>
#include <variant>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "flatweave/utf8.h"
#include "service/row_batch_writer.h"
#include "service/table_fields.h"
#include "service/tables.h"
#include "store/raw_statement.h"

namespace peer::service {

namespace fw = flatweave;

namespace {

using Parameter = std::variant<std::int64_t, std::string>;

struct Where {
  std::vector<std::string> conditions;
  std::vector<Parameter> parameters;
  std::vector<Parameter> from_parameters;  // bound before the conditions' parameters

  std::string text() const {
    if (conditions.empty()) return "";
    std::string out = " WHERE ";
    for (std::size_t i = 0; i < conditions.size(); ++i)
      out += (i == 0 ? "(" : " AND (") + conditions[i] + ")";
    return out;
  }
  void bind(SQLite::Statement& s) const {
    int index = 0;
    for (const auto* list : {&from_parameters, &parameters}) {
      for (const Parameter& p : *list) {
        ++index;
        if (const auto* n = std::get_if<std::int64_t>(&p)) {
          s.bind(index, *n);
        } else {
          s.bind(index, std::get<std::string>(p));
        }
      }
    }
  }
};

void add_filter(const SqlFilter& f, const json& argument, Where& where) {
  if (f.columns.empty()) throw std::logic_error("SQL filter " + f.argument + " names no column");
  switch (f.kind) {
    case SqlFilter::Kind::contains: {
      const json* value = present_value(argument);
      if (value == nullptr || !value->is_string() || value->get<std::string>().empty()) return;
      std::string condition;
      for (const std::string& column : f.columns) {
        if (!condition.empty()) condition += " OR ";
        condition += column + " LIKE ? ESCAPE '\\'";
        where.parameters.emplace_back(like_pattern(value->get<std::string>()));
      }
      where.conditions.push_back(condition);
      return;
    }
    case SqlFilter::Kind::path: {
      const json* value = present_value(argument);
      if (value == nullptr || !value->is_string() || value->get<std::string>().empty()) return;
      // Texts that continue the path after ">" sort from path + ">" up to path + "?" (the next byte).
      const std::string& path = value->get_ref<const std::string&>();
      where.conditions.push_back(f.columns[0] + " = ? OR (" + f.columns[0] + " >= ? AND " + f.columns[0] +
                                 " < ?)");
      where.parameters.emplace_back(path);
      where.parameters.emplace_back(path + ">");
      where.parameters.emplace_back(path + "?");
      return;
    }
    case SqlFilter::Kind::equals:
    case SqlFilter::Kind::condition: {
      const json* value = present_value(argument);
      if (value == nullptr) return;
      if (value->is_boolean()) {
        where.parameters.emplace_back(std::int64_t{value->get<bool>() ? 1 : 0});
      } else if (value->is_number_integer()) {
        where.parameters.emplace_back(value->get<std::int64_t>());
      } else {
        return;
      }
      where.conditions.push_back(f.kind == SqlFilter::Kind::condition ? f.columns[0] : f.columns[0] + " = ?");
      return;
    }
    case SqlFilter::Kind::parameter: {
      const json* value = present_value(argument);
      if (value == nullptr || !value->is_number_integer())
        throw ViewError{"argument " + f.argument + " must be a whole number"};
      for (std::size_t i = 0; i < f.columns.size(); ++i)
        where.from_parameters.emplace_back(value->get<std::int64_t>());
      return;
    }
    case SqlFilter::Kind::between: {
      if (!argument.is_object() || !argument.contains("from") || !argument.contains("to")) return;
      if (const json* from = present_value(argument["from"]); from != nullptr && from->is_number_integer()) {
        where.conditions.push_back(f.columns[0] + " >= ?");
        where.parameters.emplace_back(from->get<std::int64_t>());
      }
      if (const json* to = present_value(argument["to"]); to != nullptr && to->is_number_integer()) {
        where.conditions.push_back(f.columns[0] + " <= ?");
        where.parameters.emplace_back(to->get<std::int64_t>());
      }
      return;
    }
  }
}

std::string order_by(const SqlTable& spec, const Endpoint& table, std::uint32_t code) {
  const std::string tie = spec.order.empty() ? "" : spec.order + " ASC";
  if (code == 0) return tie.empty() ? "" : " ORDER BY " + tie;
  const std::uint32_t even = code % 2 == 0 ? code : code + 1;
  const auto it =
      std::find_if(spec.sorts.begin(), spec.sorts.end(), [&](const auto& s) { return s.first == even; });
  if (it == spec.sorts.end()) {
    throw ViewError{"order code " + std::to_string(code) + " is not a sort code of " + table.path};
  }
  return " ORDER BY " + it->second + (code % 2 == 0 ? " DESC" : " ASC") + (tie.empty() ? "" : ", " + tie);
}

using store::RawStatement;

// Binds the WHERE clause's values to `statement`'s parameters, in order.
void bind(store::RawStatement& statement, const Where& where) {
  int index = 0;
  for (const auto* list : {&where.from_parameters, &where.parameters}) {
    for (const Parameter& p : *list) {
      ++index;
      const int rc =
          std::holds_alternative<std::int64_t>(p)
              ? sqlite3_bind_int64(statement.get(), index, std::get<std::int64_t>(p))
              : sqlite3_bind_text(statement.get(), index, std::get<std::string>(p).data(),
                                  static_cast<int>(std::get<std::string>(p).size()), SQLITE_TRANSIENT);
      if (rc != SQLITE_OK) throw SQLite::Exception(sqlite3_errstr(rc));
    }
  }
}

// The texts of a keyed field, by key; a key without one reads as "". Small keys (a registry's ids) index
// a vector: a lookup a row, for every row, is cheaper so than hashed.
class KeyedTexts {
 public:
  KeyedTexts(SQLite::Database& db, const SqlKeyedText& keyed) {
    RawStatement q(db, keyed.texts);
    std::vector<bool> seen;  // the first text of a key is its text, as the map's emplace keeps
    while (q.step()) {
      std::string text(q.text(1));
      const std::int64_t key = sqlite3_column_int64(q.get(), 0);
      if (key < 0 || key >= kSmallKeys) {
        large_.emplace(key, counted(std::move(text)));
        continue;
      }
      const auto index = static_cast<std::size_t>(key);
      if (index >= small_.size()) {
        small_.resize(index + 1);
        seen.resize(index + 1);
      }
      if (seen[index]) continue;
      seen[index] = true;
      small_[index] = counted(std::move(text));
    }
  }

  // A text with its length in UTF-16 code units, counted once, or -1 for one that is not UTF-8 (refused
  // when a row is written with it).
  struct Text {
    std::string utf8;
    std::int64_t units = 0;
  };

  [[nodiscard]] const Text& entry(std::int64_t key) const {
    if (key >= 0 && key < static_cast<std::int64_t>(small_.size()))
      return small_[static_cast<std::size_t>(key)];
    const auto found = large_.find(key);
    return found == large_.end() ? empty_ : found->second;
  }
  // What a NULL key reads as.
  [[nodiscard]] const Text& none() const { return empty_; }

 private:
  static Text counted(std::string utf8) {
    const std::int64_t units = fw::checked_utf16_length(utf8);
    return Text{std::move(utf8), units};
  }

  static constexpr std::int64_t kSmallKeys = 4096;
  std::vector<Text> small_;
  std::unordered_map<std::int64_t, Text> large_;
  Text empty_;
};

// How the cursor reads field k: from a column of the statement, or from a part of the packed text;
// a keyed text through its texts.
struct FieldRead {
  int column = 0;
  std::size_t part_at = 0;  // the part's offset in the packed text
  int digits = 0;           // 0: not packed
  double divisor = 1.0;
  std::optional<KeyedTexts> texts;
};

// The value of 8 hexadecimal digits, the first the most significant.
std::uint64_t hex8(const char* at) {
  std::uint64_t x = 0;
  std::memcpy(&x, at, sizeof x);
  if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
  // One digit a byte, the last one lowest: '0'-'9' keep their low nibble, 'a'-'f' (and 'A'-'F') add 9.
  x = (x & 0x0F0F0F0F0F0F0F0FU) + 9 * ((x >> 6) & 0x0101010101010101U);
  x = (x | x >> 4) & 0x00FF00FF00FF00FFU;
  x = (x | x >> 8) & 0x0000FFFF0000FFFFU;
  return (x | x >> 16) & 0xFFFFFFFFU;
}

// The bytes that `count` hexadecimal digits (a multiple of 8) spell, two digits a byte, the first digit
// the high nibble of the first byte: sixteen digits at a time where the processor has SSE2.
void hex_bytes(const char* digits, std::size_t count, std::uint8_t* out) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i nibble = _mm_set1_epi8(0x0F);
  const __m128i one = _mm_set1_epi8(1);
  const __m128i low_byte = _mm_set1_epi16(0x00FF);
  for (; i + 16 <= count; i += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits + i));
    // As hex8, a byte at a time: a letter (bit 6 set) adds 9 to its low nibble.
    const __m128i letter = _mm_and_si128(_mm_srli_epi16(c, 6), one);
    const __m128i n = _mm_add_epi8(_mm_and_si128(c, nibble), _mm_add_epi8(_mm_slli_epi16(letter, 3), letter));
    // Each 16-bit lane holds two digits, the first in its low byte: the first becomes the high nibble.
    const __m128i pairs = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(n, 4), _mm_srli_epi16(n, 8)), low_byte);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i / 2), _mm_packus_epi16(pairs, pairs));
  }
#endif
  for (; i < count; i += 8) {
    auto x = static_cast<std::uint32_t>(hex8(digits + i));
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap32(x);
    std::memcpy(out + i / 2, &x, sizeof x);
  }
}

class SqlCursor final : public RowCursor {
 public:
  // `packed_column` is the statement's column of the packed text of `packed_size` digits, if any.
  SqlCursor(SQLite::Database& db, const std::string& sql, const Where& where, std::uint64_t total,
            std::vector<FieldRead> fields, int packed_column, std::size_t packed_size,
            std::shared_ptr<const void> owner)
      : owner_(std::move(owner)),
        statement_(db, sql),
        total_(total),
        fields_(std::move(fields)),
        packed_column_(packed_column),
        packed_size_(packed_size),
        parts_(packed_size / 2),
        mutex_(sqlite3_db_mutex(db.getHandle())) {
    bind(statement_, where);
  }

  std::uint64_t size() const override { return total_; }
  bool next() override {
    // Never more rows than the total announced, whatever a write made meanwhile.
    if (read_ >= total_ || !statement_.step()) return false;
    ++read_;
    if (packed_column_ >= 0) {
      sqlite3_stmt* s = statement_.get();
      const auto* packed = reinterpret_cast<const char*>(sqlite3_column_text(s, packed_column_));
      const auto size = static_cast<std::size_t>(sqlite3_column_bytes(s, packed_column_));
      if (packed == nullptr || size != packed_size_) {
        throw std::runtime_error("packed row of " + std::to_string(size) + " digits instead of " +
                                 std::to_string(packed_size_));
      }
      hex_bytes(packed, packed_size_, parts_.data());
    }
    return true;
  }
  bool flat() const override { return true; }
  std::uint64_t bits(std::size_t k) override {
    const FieldRead& f = fields_[k];
    if (f.digits != 0) return part(f);
    return static_cast<std::uint64_t>(sqlite3_column_int64(statement_.get(), f.column));
  }
  double real(std::size_t k) override {
    const FieldRead& f = fields_[k];
    if (f.digits != 0) return static_cast<double>(static_cast<std::int64_t>(part(f))) / f.divisor;
    return sqlite3_column_double(statement_.get(), f.column);
  }
  std::string_view text(std::size_t k) override {
    const FieldRead& f = fields_[k];
    if (f.texts) return keyed(f).utf8;
    return statement_.text(f.column);
  }
  // The whole row at once: no call a field, the packed parts decoded straight into the batch, and a
  // keyed text copied with the length it was counted at.
  void write_row(RowBatchWriter& batch) override {
    const std::span<const RowField> slots = batch.fields();
    sqlite3_stmt* s = statement_.get();
    for (std::size_t k = 0; k < slots.size(); ++k) {
      const FieldRead& f = fields_[k];
      switch (slots[k].slot) {
        case RowField::Slot::pooled_text:
        case RowField::Slot::text:
          if (f.texts) {
            const KeyedTexts::Text& t = keyed(f);
            if (t.units < 0) {
              batch.text(k, t.utf8);  // refuses it
            } else {
              std::copy(t.utf8.begin(), t.utf8.end(),
                        batch.text_room(k, t.utf8.size(), static_cast<std::uint64_t>(t.units)));
            }
          } else {
            batch.text(k, run_text(f.column));
          }
          break;
        case RowField::Slot::f32:
        case RowField::Slot::f64:
          batch.real(k, f.digits != 0 ? static_cast<double>(static_cast<std::int64_t>(part(f))) / f.divisor
                                      : sqlite3_column_double(s, f.column));
          break;
        case RowField::Slot::unsigned_integer:
        case RowField::Slot::boolean:
          batch.bits(k,
                     f.digits != 0 ? part(f) : static_cast<std::uint64_t>(sqlite3_column_int64(s, f.column)));
          break;
      }
    }
  }
  json row() override { throw std::logic_error("SQL table rows are read by field"); }
  // The connection's lock is taken once for a batch instead of by every step and field read (its
  // lock is recursive; a connection without one has none to take).
  void begin_run() override { sqlite3_mutex_enter(mutex_); }
  void end_run() override { sqlite3_mutex_leave(mutex_); }

 private:
  // The text of a keyed field's key; a NULL key column has none.
  [[nodiscard]] const KeyedTexts::Text& keyed(const FieldRead& f) const {
    if (f.digits != 0) return f.texts->entry(static_cast<std::int64_t>(part(f)));
    sqlite3_stmt* s = statement_.get();
    const std::int64_t key = sqlite3_column_int64(s, f.column);
    if (key == 0 && sqlite3_column_type(s, f.column) == SQLITE_NULL) return f.texts->none();
    return f.texts->entry(key);
  }
  // The text first, then its size (SQLite's order for a value that is not text yet); NULL reads as "".
  // As the statement's text, for write_row, which runs with the connection's lock held: the column's value is
  // taken once (one call that locks), and its text and size read from it without locking again.
  [[nodiscard]] std::string_view run_text(int column) const {
    sqlite3_value* value = sqlite3_column_value(statement_.get(), column);
    const auto* text = sqlite3_value_text(value);
    if (text == nullptr) return {};
    return {reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_value_bytes(value))};
  }
  // A part's value from the row's decoded bytes, the first the most significant.
  [[nodiscard]] std::uint64_t part(const FieldRead& f) const {
    const std::uint8_t* at = parts_.data() + f.part_at / 2;
    if (f.digits == 8) {
      std::uint32_t x = 0;
      std::memcpy(&x, at, sizeof x);
      if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap32(x);
      return x;
    }
    std::uint64_t x = 0;
    std::memcpy(&x, at, sizeof x);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    return x;
  }

  std::shared_ptr<const void> owner_;  // declared first: it outlives the statement
  RawStatement statement_;
  std::uint64_t total_;
  std::uint64_t read_ = 0;
  std::vector<FieldRead> fields_;
  int packed_column_;
  std::size_t packed_size_;
  std::vector<std::uint8_t> parts_;  // the current row's packed text, decoded as the row is reached
  sqlite3_mutex* mutex_;
};

std::uint32_t order_code(const std::vector<json>& arguments) {
  if (arguments.empty() || !arguments[0].is_object()) return 0;
  return arguments[0].value("order_by", 0u);
}

}  // namespace

std::string like_pattern(const std::string& text) {
  std::string out = "%";
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('%');
  return out;
}

std::unique_ptr<RowCursor> sql_cursor(SQLite::Database& db, const SqlTable& spec, const Endpoint& table,
                                      const std::vector<json>& arguments, std::size_t filter_count,
                                      std::shared_ptr<const void> owner, bool ordered) {
  const fw::Layout* row = table.row;
  if (!flat_row(row))
    throw std::logic_error(table.path + " rows are not flat: SQL tables need scalars and texts");
  std::string select;
  int columns = 0;
  const auto add_column = [&](const std::string& sql) {
    select += (select.empty() ? "SELECT " : ", ") + sql;
    return columns++;
  };
  std::vector<FieldRead> reads;
  std::size_t packed_size = 0;
  for (const fw::Field& f : row->fields) {
    FieldRead read;
    const auto by_key = std::find_if(spec.keyed_texts.begin(), spec.keyed_texts.end(),
                                     [&](const SqlKeyedText& k) { return k.field == f.name; });
    const auto it = std::find_if(spec.columns.begin(), spec.columns.end(),
                                 [&](const auto& c) { return c.first == f.name; });
    const SqlPackedPart* part = nullptr;
    if (spec.packed) {
      std::size_t at = 0;
      for (const SqlPackedPart& p : spec.packed->parts) {
        if (p.digits != 8 && p.digits != 16)
          throw std::logic_error(table.path + " packed part " + p.field + " is not 8 or 16 digits");
        if (p.field == f.name) {
          part = &p;
          read.part_at = at;
        }
        at += static_cast<std::size_t>(p.digits);
      }
      packed_size = at;
    }
    const bool text = unpadded(f.layout)->kind == fw::Kind::pooled_str;
    if (by_key == spec.keyed_texts.end() && it == spec.columns.end() && part == nullptr)
      throw std::logic_error(table.path + " SQL table has no column for " + f.name);
    if (by_key != spec.keyed_texts.end() && !text)
      throw std::logic_error(table.path + " keyed field " + f.name + " is not a text");
    if (part != nullptr && text && by_key == spec.keyed_texts.end())
      throw std::logic_error(table.path + " packed text " + f.name + " has no keyed texts");
    if (part != nullptr) {
      read.digits = part->digits;
      read.divisor = part->divisor;
    } else {
      read.column = add_column(by_key != spec.keyed_texts.end() ? by_key->key : it->second);
    }
    if (by_key != spec.keyed_texts.end()) read.texts.emplace(db, *by_key);
    reads.push_back(std::move(read));
  }
  const int packed_column = spec.packed ? add_column(spec.packed->text) : -1;
  Where where;
  if (!spec.where.empty()) where.conditions.push_back(spec.where);
  // Whether the kept count gives the total: every condition comes from one of its arguments' filters.
  bool kept = spec.kept_count.has_value() && spec.where.empty();
  // Argument names come from the service description; the first argument is the options.
  for (std::size_t a = 1; a < arguments.size() && a <= filter_count; ++a) {
    if (a >= table.argument_names.size()) break;
    const std::string& name = table.argument_names[a];
    for (const SqlFilter& f : spec.filters) {
      if (f.argument != name) continue;
      const std::size_t before = where.conditions.size() + where.from_parameters.size();
      add_filter(f, arguments[a], where);
      if (kept && where.conditions.size() + where.from_parameters.size() != before) {
        const std::vector<std::string>& counted = spec.kept_count->arguments;
        kept = std::find(counted.begin(), counted.end(), name) != counted.end();
      }
    }
  }
  const std::string order = order_by(spec, table, order_code(arguments));
  const std::string body = " " + spec.from + where.text();
  SQLite::Statement count(
      db, kept ? spec.kept_count->query
               : "SELECT count(*) " + (spec.count_from.empty() ? spec.from : spec.count_from) + where.text());
  where.bind(count);
  count.executeStep();
  const auto total = static_cast<std::uint64_t>(count.getColumn(0).getInt64());
  return std::make_unique<SqlCursor>(db, select + body + (ordered ? order : ""), where, total,
                                     std::move(reads), packed_column, packed_size, std::move(owner));
}

Outcome sql_table_stream(CallContext& c, SQLite::Database& db, const SqlTable& spec) {
  try {
    return Outcome::table(c.endpoint, sql_cursor(db, spec, c.endpoint, c.arguments, c.arguments.size()),
                          c.maximum_message_bytes);
  } catch (const ViewError& e) {
    return Outcome::error(tavix::ErrorCode::handler, e.message);
  }
}

Outcome sql_table_export(CallContext& c, SQLite::Database& db, const SqlTable& spec) {
  const Endpoint* table = exported_table(c.app, c.endpoint);
  if (table == nullptr || c.arguments.size() < 2) {
    return Outcome::error(tavix::ErrorCode::internal, c.endpoint.path + " exports no table stream");
  }
  // The query runs on the worker pool with the file: counting and sorting a large table takes time.
  // SQLite serialises the connection's use between that thread and this one.
  return send_rows_export(
      c, *table, c.arguments.back().value("variant", std::string()),
      [&db, spec = std::make_shared<const SqlTable>(spec), table, arguments = c.arguments] {
        // The last argument is the format; the ones between are the table's filters.
        return std::shared_ptr<RowCursor>(sql_cursor(db, *spec, *table, arguments, arguments.size() - 2));
      });
}

void add_sql_table(Handlers& handlers, app::Context& app, SQLite::Database& db, const std::string& path,
                   SqlTable spec, const Permission& permission,
                   const std::optional<Permission>& export_permission, TableCheck check) {
  const auto shared = std::make_shared<const SqlTable>(std::move(spec));
  handlers.add(
      path,
      [&db, shared, check](CallContext& c) {
        if (check != nullptr) {
          if (auto refusal = check(c)) return *std::move(refusal);
        }
        return sql_table_stream(c, db, *shared);
      },
      permission);
  handlers.add(
      path + "_export",
      [&db, shared, check](CallContext& c) {
        if (check != nullptr) {
          if (auto refusal = check(c)) return *std::move(refusal);
        }
        return sql_table_export(c, db, *shared);
      },
      export_permission.value_or(permission));
  app.table_totals[path] = [&db, shared, &app, path](const std::vector<json>& arguments) {
    const Endpoint* table = app.catalog->find(path);
    if (table == nullptr) throw std::logic_error(path + " is not an endpoint");
    return cursor_totals(table->row,
                         *sql_cursor(db, *shared, *table, arguments, arguments.size(), nullptr, false));
  };
}

}  // namespace peer::service
