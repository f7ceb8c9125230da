/*
 * Turns tables into PDF or spreadsheet files. Rows come from a JSON table, checked and laid out as
 * a grid of typed cells, or straight from a row cursor; both reach the writers through the pull
 * interface ExportRows, so a writer holds one row or one page at a time. The writer works in a
 * scratch folder, and the result is reopened as an ExportFile before that folder is deleted. Rows
 * can be pulled once, in order, and the grid, cursor and layout behind them must outlive the
 * writing. Failures come back as a message in `error`.
 */
#include "service/table_export.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

namespace peer::service {

using nlohmann::json;

namespace {

// Picks the one value array of a column that its kind uses. generic_table_of fills the array named
// here and make_grid reads it back, so both must go through this mapping. A kind not listed lands
// on "numbers".
const char* values_of(const std::string& kind) {
  if (kind == "String") return "strings";
  if (kind == "Boolean") return "booleans";
  if (kind == "Quantity") return "quantities";
  return "numbers";  // Number and Money
}

// Converts one {variant, value} object to a typed cell. Anything but a "Some" with a value gives
// an empty cell, while a value of the wrong JSON type throws, which make_grid turns into its error
// message.
ExportCell cell_of(const std::string& kind, const json& optional, int scale) {
  ExportCell cell;
  if (!optional.is_object() || optional.value("variant", std::string()) != "Some" ||
      !optional.contains("value")) {
    return cell;
  }
  const json& v = optional["value"];
  if (kind == "String") {
    cell.type = ExportCell::Type::text;
    cell.text = v.get<std::string>();
  } else if (kind == "Boolean") {
    cell.type = ExportCell::Type::boolean;
    cell.flag = v.get<bool>();
  } else if (kind == "Quantity") {
    cell.type = ExportCell::Type::number;
    // Quantities travel as whole numbers of the smallest unit: with scale 2, 1250 becomes 12.5.
    cell.number = static_cast<double>(v.get<std::int64_t>()) / std::pow(10.0, scale);
  } else {
    cell.type = kind == "Money" ? ExportCell::Type::money : ExportCell::Type::number;
    cell.number = v.get<double>();
  }
  return cell;
}

// Sheet names are at most 31 characters and may not hold []:*?/\ .
std::string sheet_name(const std::string& name) {
  // The limit is applied in bytes, which can only be stricter than one in characters. A name made
  // up solely of forbidden characters ends up empty and takes the default.
  std::string out;
  for (const char c : name) {
    if (std::string_view("[]:*?/\\").find(c) == std::string_view::npos) out.push_back(c);
  }
  if (out.empty()) out = "Tabella";
  if (out.size() > 31) {
    // The cut may split a UTF-8 character, so trailing continuation bytes go first and then the
    // lead byte they belonged to. If "è" fills bytes 31 and 32, the cut leaves its lead byte at
    // the end, and dropping it gives a valid name of 30 bytes.
    out.resize(31);
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
  }
  return out;
}

json some(json value) { return {{"variant", "Some"}, {"value", std::move(value)}}; }
json none() { return {{"variant", "None"}}; }

// The column kind of a row field, and the cell of one value of it.
struct ColumnShape {
  const char* kind;
  // Wraps a raw field value in the {variant, value} form that cell_of expects.
  std::function<json(const json&)> cell;
};

// Padding is peeled off first, since only the layout underneath decides the kind. Optional fields
// recurse into their payload, so an optional split integer is still a Quantity column.
ColumnShape shape_of(const flatweave::Layout* l) {
  namespace fw = flatweave;
  while (l->kind == fw::Kind::padded) l = l->target;
  switch (l->kind) {
    case fw::Kind::string_ref:
    case fw::Kind::pooled_str:
      return {"String", [](const json& v) { return some(v); }};
    case fw::Kind::scalar:
      if (l->scalar == fw::Scalar::boolean) return {"Boolean", [](const json& v) { return some(v); }};
      if (l->split) {
        // JSON carries the two 32-bit halves separately. They are joined unsigned and only then
        // read as signed: upper 4294967295 with lower 4294967246 gives -50.
        return {"Quantity", [](const json& v) {
                  const std::uint64_t bits =
                      v.at("upper").get<std::uint64_t>() << 32 | v.at("lower").get<std::uint64_t>();
                  return some(static_cast<std::int64_t>(bits));
                }};
      }
      // Single characters leave the switch and get the column of empty cells at the end.
      if (l->scalar == fw::Scalar::character) break;
      return {"Number", [](const json& v) { return some(v.get<double>()); }};
    case fw::Kind::enumeration: {
      // An optional value takes the shape of its payload; any other enum shows its variant's name.
      const fw::Variant& last = l->variants.back();
      if (l->variants.size() == 2 && last.name == "Some") {
        ColumnShape inner = shape_of(last.layout);
        // The lambda holds its own copy of `inner`, because it is called long after this frame is
        // gone.
        return {inner.kind, [inner](const json& v) {
                  return v.value("variant", std::string()) == "Some" ? inner.cell(v.at("value")) : none();
                }};
      }
      return {"String", [](const json& v) { return some(v.at("variant")); }};
    }
    default:
      break;
  }
  // A field with no tabular form still yields a column, with every cell empty, so columns and
  // fields keep matching by position.
  return {"String", [](const json&) { return none(); }};
}

}  // namespace

// Builds the table column by column, passing over all rows once per field. Each column carries all
// four arrays, but only the one belonging to its kind is filled. A row that lacks a field makes
// `at` throw, and nothing here catches it.
json generic_table_of(const std::string& name, const flatweave::Layout* row, const json& rows) {
  json columns = json::array();
  for (const flatweave::Field& field : row->fields) {
    const ColumnShape shape = shape_of(field.layout);
    json values = json::array();
    for (const json& r : rows) values.push_back(shape.cell(r.at(field.name)));
    json column = {{"name", field.name},          {"strings", json::array()},
                   {"numbers", json::array()},    {"booleans", json::array()},
                   {"quantities", json::array()}, {"kind", {{"variant", shape.kind}}}};
    column[values_of(shape.kind)] = std::move(values);
    columns.push_back(std::move(column));
  }
  return {{"name", name}, {"columns", std::move(columns)}};
}

// Works in two passes: the first collects headers, kinds and the longest column, the second fills
// the cells. On failure `grid` may already hold the name and headers, so callers must go by the
// return value.
bool make_grid(const json& table, int scale, ExportGrid& grid, std::string& error) {
  try {
    grid.name = table.at("name").get<std::string>();
    const json& columns = table.at("columns");
    std::size_t rows = 0;
    // The pointers refer to arrays inside `table`, which stays unchanged for the whole call, so no
    // values are copied.
    std::vector<std::pair<std::string, const json*>> kinds;
    for (const json& column : columns) {
      grid.headers.push_back(column.at("name").get<std::string>());
      const std::string kind = column.at("kind").at("variant").get<std::string>();
      const json& values = column.at(values_of(kind));
      // Columns may differ in length. With lengths 3 and 5 the grid has 5 rows, and the shorter
      // column's last two cells stay empty.
      rows = std::max(rows, values.size());
      kinds.emplace_back(kind, &values);
    }
    // Refused before the grid is made: a small request can name a huge one.
    if (rows != 0 && kinds.size() > kExportCellBudget / rows) {
      error = "table to export has " + std::to_string(rows) + " rows of " + std::to_string(kinds.size()) +
              " columns, more than " + std::to_string(kExportCellBudget) + " cells";
      return false;
    }
    grid.rows.assign(rows, std::vector<ExportCell>(kinds.size()));
    for (std::size_t c = 0; c < kinds.size(); ++c) {
      const json& values = *kinds[c].second;
      for (std::size_t r = 0; r < values.size(); ++r)
        grid.rows[r][c] = cell_of(kinds[c].first, values[r], scale);
    }
    return true;
  } catch (const json::exception& e) {
    error = std::string("table to export is malformed: ") + e.what();
    return false;
  }
}

// Gives the text shown in the PDF. `out` is cleared rather than replaced, so its capacity serves
// the next cell; an empty cell gives an empty text.
void cell_text(const ExportCell& cell, std::string& out) {
  // std::to_chars writes what printf's "%.10g" and "%.2f" would, without its cost per call.
  std::array<char, 64> buffer{};
  // Appends instead of assigning, so that the currency sign already in `out` survives: 1234.5
  // becomes "€ 1234.50".
  const auto number = [&](std::chars_format format, int precision) {
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), cell.number, format, precision).ptr;
    out.append(buffer.data(), end);
  };
  out.clear();
  switch (cell.type) {
    case ExportCell::Type::empty:
      return;
    case ExportCell::Type::text:
      out = cell.text;
      return;
    case ExportCell::Type::boolean:
      out = cell.flag ? "Sì" : "No";
      return;
    case ExportCell::Type::money:
      out = "€ ";
      return number(std::chars_format::fixed, 2);
    case ExportCell::Type::number:
      // Ten significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3. Larger values switch
      // to an exponent, as 12345678901 does with 1.23456789e+10.
      return number(std::chars_format::general, 10);
  }
}

std::string cell_text(const ExportCell& cell) {
  std::string out;
  cell_text(cell, out);
  return out;
}

namespace {

// Walks a finished grid. It keeps a reference, so the grid must outlive it, and it copies each row
// out, leaving the grid intact.
class GridRows final : public ExportRows {
 public:
  explicit GridRows(const ExportGrid& grid) : grid_(grid) {}
  bool next(std::vector<ExportCell>& cells) override {
    if (at_ >= grid_.rows.size()) return false;
    cells = grid_.rows[at_++];
    return true;
  }

 private:
  const ExportGrid& grid_;
  std::size_t at_ = 0;
};

// Decides once per field how its values are read, so the loop over rows does not inspect layouts
// again. `reads_` serves flat rows and `shapes_` serves rows that arrive as JSON; both are indexed
// by field position. It advances the caller's cursor, which it does not own.
class CursorRows final : public ExportRows {
 public:
  CursorRows(const flatweave::Layout* row, RowCursor& cursor, int scale)
      : row_(row), cursor_(cursor), divisor_(std::pow(10.0, scale)), scale_(scale) {
    namespace fw = flatweave;
    for (const fw::Field& f : row->fields) {
      const fw::Layout* l = f.layout;
      while (l->kind == fw::Kind::padded) l = l->target;
      Read read = Read::empty;
      // The order of these tests matters: split integers and booleans are scalars too, and the
      // general integer test at the end would claim them if it came first.
      if (l->kind == fw::Kind::pooled_str) {
        read = Read::text;
      } else if (l->kind == fw::Kind::scalar && l->split) {
        read = Read::quantity;
      } else if (l->kind == fw::Kind::scalar && l->scalar == fw::Scalar::boolean) {
        read = Read::boolean;
      } else if (l->kind == fw::Kind::scalar &&
                 (l->scalar == fw::Scalar::f32 || l->scalar == fw::Scalar::f64)) {
        read = Read::real;
      } else if (l->kind == fw::Kind::scalar && l->scalar != fw::Scalar::character) {
        read = fw::scalar_signed(l->scalar) ? Read::signed_integer : Read::unsigned_integer;
      }
      reads_.push_back(read);
      shapes_.push_back(shape_of(f.layout));
    }
  }

  bool next(std::vector<ExportCell>& cells) override {
    if (!cursor_.next()) return false;
    // The cells are reset in place: their texts keep their storage from row to row.
    cells.resize(reads_.size());
    for (ExportCell& cell : cells) {
      cell.type = ExportCell::Type::empty;
      cell.text.clear();
      cell.number = 0;
      cell.flag = false;
    }
    // Asked for each row after the cursor has moved. A row that is not flat is read whole as JSON
    // and looked up by field name, through the same shapes as generic_table_of, so both routes
    // agree on the cells.
    if (!cursor_.flat()) {
      const json r = cursor_.row();
      for (std::size_t k = 0; k < reads_.size(); ++k) {
        const ColumnShape& shape = shapes_[k];
        cells[k] = cell_of(shape.kind, shape.cell(r.at(row_->fields[k].name)), scale_);
      }
      return true;
    }
    // A flat row is read field by field from the cursor, without building any JSON. Kinds without
    // a direct read keep the empty cell set above.
    for (std::size_t k = 0; k < reads_.size(); ++k) {
      ExportCell& cell = cells[k];
      switch (reads_[k]) {
        case Read::empty:
          break;
        case Read::text:
          cell.type = ExportCell::Type::text;
          cell.text.assign(cursor_.text(k));
          break;
        case Read::quantity:
          cell.type = ExportCell::Type::number;
          // The cast to signed comes before the conversion to double, otherwise a negative
          // quantity would turn into a huge positive one. The divisor is the power of ten worked
          // out in the constructor.
          cell.number = static_cast<double>(static_cast<std::int64_t>(cursor_.bits(k))) / divisor_;
          break;
        case Read::boolean:
          cell.type = ExportCell::Type::boolean;
          cell.flag = cursor_.bits(k) != 0;
          break;
        case Read::real:
          cell.type = ExportCell::Type::number;
          cell.number = cursor_.real(k);
          break;
        case Read::signed_integer:
          cell.type = ExportCell::Type::number;
          // Signedness must come from the layout, as the bits alone do not tell: 64 set bits mean
          // -1 here and about 1.8e19 in the unsigned case below.
          cell.number = static_cast<double>(static_cast<std::int64_t>(cursor_.bits(k)));
          break;
        case Read::unsigned_integer:
          cell.type = ExportCell::Type::number;
          cell.number = static_cast<double>(cursor_.bits(k));
          break;
      }
    }
    return true;
  }

 private:
  enum class Read : std::uint8_t { empty, text, quantity, boolean, real, signed_integer, unsigned_integer };

  const flatweave::Layout* row_;
  RowCursor& cursor_;
  double divisor_;
  int scale_;
  std::vector<Read> reads_;
  std::vector<ColumnShape> shapes_;  // for rows read as JSON
};

// A temporary folder of its own, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal. On failure the path stays empty, which is how write_export notices.
    char name[] = "/tmp/vantrel-peer-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~ScratchFolder() {
    // The overload taking an error code is used because a destructor must not throw; a folder that
    // cannot be removed does not fail the export.
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  // A copy would delete the folder while the other object still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Puts the headers in row 0 and the data from row 1 on, strictly top to bottom, because in
// constant-memory mode a row already passed can no longer be written. The first error stops both
// loops.
bool write_xlsx(const ExportSheet& sheet, const std::filesystem::path& file, const char* scratch,
                std::string& error) {
  lxw_workbook_options options{};
  // The option takes a non-const pointer, hence this local copy, which stays alive until the
  // workbook is closed.
  std::string folder(scratch);
  options.tmpdir = folder.data();
  // Each row goes to the sheet's temporary file once the next begins: memory stays flat.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(file.c_str(), &options);
  lxw_worksheet* sheet_out =
      workbook != nullptr ? workbook_add_worksheet(workbook, sheet_name(sheet.name).c_str()) : nullptr;
  if (sheet_out == nullptr) {
    // Closing is also what frees the workbook, so it is needed even when no sheet could be added.
    if (workbook != nullptr) workbook_close(workbook);
    error = "cannot create the spreadsheet";
    return false;
  }
  lxw_format* bold = workbook_add_format(workbook);
  format_set_bold(bold);
  lxw_format* money = workbook_add_format(workbook);
  // Money stays a number in the sheet and gets its sign and two decimals from this format, so
  // formulas can still use it.
  format_set_num_format(money, "\"€\" #,##0.00");
  // A cell the sheet cannot hold (a row past the sheet's last, a text past a cell's length) fails the
  // file: it would be left out of it without a word.
  lxw_error status = LXW_NO_ERROR;
  for (std::size_t c = 0; c < sheet.headers.size() && status == LXW_NO_ERROR; ++c) {
    status = worksheet_write_string(sheet_out, 0, static_cast<lxw_col_t>(c), sheet.headers[c].c_str(), bold);
  }
  std::vector<ExportCell> cells;
  // The status is tested before `next`, so no further row is taken from the source after a
  // failure.
  for (lxw_row_t row = 1; status == LXW_NO_ERROR && sheet.rows.next(cells); ++row) {
    for (std::size_t c = 0; c < cells.size() && status == LXW_NO_ERROR; ++c) {
      const ExportCell& cell = cells[c];
      const auto col = static_cast<lxw_col_t>(c);
      switch (cell.type) {
        case ExportCell::Type::empty:
          break;
        case ExportCell::Type::text:
          status = worksheet_write_string(sheet_out, row, col, cell.text.c_str(), nullptr);
          break;
        case ExportCell::Type::number:
          status = worksheet_write_number(sheet_out, row, col, cell.number, nullptr);
          break;
        case ExportCell::Type::money:
          status = worksheet_write_number(sheet_out, row, col, cell.number, money);
          break;
        case ExportCell::Type::boolean:
          status = worksheet_write_boolean(sheet_out, row, col, cell.flag ? 1 : 0, nullptr);
          break;
      }
    }
  }
  // The file is put together here, so closing can fail even if every cell was accepted. It runs
  // after an error too, to free the workbook, and the earlier error is the one reported.
  const lxw_error closed = workbook_close(workbook);
  if (status == LXW_NO_ERROR) status = closed;
  if (status != LXW_NO_ERROR) {
    error = std::string("cannot write the spreadsheet: ") + lxw_strerror(status);
    return false;
  }
  return true;
}

// The PDF's bytes on their way to its file, gathered into large writes: cairo hands them over a few
// bytes at a time.
class PdfOutput {
 public:
  explicit PdfOutput(int descriptor) : descriptor_(descriptor) { buffer_.reserve(kFlushBytes); }

  // Called back by cairo with the PdfOutput as `closure`. Bytes pile up until there are at least
  // 262144: going from 262000 to 262100 only stores them, going to 262200 writes them all. What
  // remains below the threshold needs a final flush by the owner.
  static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
    auto& self = *static_cast<PdfOutput*>(closure);
    self.buffer_.insert(self.buffer_.end(), data, data + length);
    return self.buffer_.size() < kFlushBytes || self.flush() ? CAIRO_STATUS_SUCCESS
                                                             : CAIRO_STATUS_WRITE_ERROR;
  }

  bool flush() {
    const unsigned char* data = buffer_.data();
    std::size_t left = buffer_.size();
    while (left > 0) {
      // One write may take only part of the data, so the loop continues from where it stopped.
      const ssize_t n = ::write(descriptor_, data, left);
      if (n <= 0) return false;
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return true;
  }

 private:
  static constexpr std::size_t kFlushBytes = std::size_t{256} << 10;
  int descriptor_;
  std::vector<unsigned char> buffer_;
};

// Texts drawn as one run of glyphs in one scaled font, each placed as cairo_show_text would place it,
// with the text and the clusters that tie it to its glyphs (so that a clipped-off glyph still
// leaves its text in the file). Texts of ASCII characters only (nearly all of a table's) take each
// character's glyph and advance from a table filled once; any other text goes through cairo.
class GlyphRun {
 public:
  // Holds its own reference, because the drawing context switches to the bold face and back while
  // the run is in use.
  explicit GlyphRun(cairo_scaled_font_t* font) : font_(cairo_scaled_font_reference(font)) {}
  ~GlyphRun() { cairo_scaled_font_destroy(font_); }
  GlyphRun(const GlyphRun&) = delete;
  GlyphRun& operator=(const GlyphRun&) = delete;

  void clear() {
    text_.clear();
    glyphs_.clear();
    clusters_.clear();
  }

  // Adds `text` (up to a NUL, as cairo reads it) from (x, y).
  cairo_status_t add(double x, double y, std::string_view text) {
    text = text.substr(0, text.find('\0'));
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
      for (const char c : text) {
        const Ascii& glyph = ascii(c);
        if (glyph.status != CAIRO_STATUS_SUCCESS) return glyph.status;
        glyphs_.push_back({glyph.index, x, y});
        // One byte of text belongs to one glyph, which is true only because the text is ASCII.
        clusters_.push_back({1, 1});
        // Moves the pen: with an advance of 5, a glyph at x 36 is followed by one at 41.
        x += glyph.advance;
      }
      text_.append(text);
      return CAIRO_STATUS_SUCCESS;
    }
    // Null pointers ask cairo to allocate the arrays. They are released below on success and
    // failure alike, after their contents have been copied. Money texts take this path, since the
    // euro sign is not ASCII.
    cairo_glyph_t* glyphs = nullptr;
    int glyph_count = 0;
    cairo_text_cluster_t* clusters = nullptr;
    int cluster_count = 0;
    cairo_text_cluster_flags_t flags{};
    const cairo_status_t status =
        cairo_scaled_font_text_to_glyphs(font_, x, y, text.data(), static_cast<int>(text.size()), &glyphs,
                                         &glyph_count, &clusters, &cluster_count, &flags);
    if (status == CAIRO_STATUS_SUCCESS) {
      glyphs_.insert(glyphs_.end(), glyphs, glyphs + glyph_count);
      clusters_.insert(clusters_.end(), clusters, clusters + cluster_count);
      text_.append(text);
    }
    cairo_glyph_free(glyphs);
    cairo_text_cluster_free(clusters);
    return status;
  }

  void show(cairo_t* cr) const {
    cairo_show_text_glyphs(cr, text_.data(), static_cast<int>(text_.size()), glyphs_.data(),
                           static_cast<int>(glyphs_.size()), clusters_.data(),
                           static_cast<int>(clusters_.size()), cairo_text_cluster_flags_t{});
  }
  [[nodiscard]] bool empty() const { return glyphs_.empty(); }

 private:
  struct Ascii {
    unsigned long index = 0;
    double advance = 0;
    cairo_status_t status = CAIRO_STATUS_SUCCESS;
    bool known = false;
  };

  // Looks a character up on first use and remembers the outcome, failures included, because
  // `known` is set before cairo is asked. Callers pass only values below 128, the size of the
  // table.
  const Ascii& ascii(char c) {
    Ascii& glyph = ascii_[static_cast<unsigned char>(c)];
    if (glyph.known) return glyph;
    glyph.known = true;
    cairo_glyph_t* one = nullptr;
    int count = 0;
    glyph.status =
        cairo_scaled_font_text_to_glyphs(font_, 0, 0, &c, 1, &one, &count, nullptr, nullptr, nullptr);
    // An entry has room for a single glyph, so a character that yields none or several is treated
    // as an invalid string.
    if (glyph.status == CAIRO_STATUS_SUCCESS && count == 1) {
      cairo_text_extents_t extents;
      cairo_scaled_font_glyph_extents(font_, one, 1, &extents);
      glyph.index = one[0].index;
      glyph.advance = extents.x_advance;
    } else if (glyph.status == CAIRO_STATUS_SUCCESS) {
      glyph.status = CAIRO_STATUS_INVALID_STRING;
    }
    cairo_glyph_free(one);
    return glyph;
  }

  cairo_scaled_font_t* font_;
  std::array<Ascii, 128> ascii_{};
  std::string text_;
  std::vector<cairo_glyph_t> glyphs_;
  std::vector<cairo_text_cluster_t> clusters_;
};

// Draws page by page: title and headers first, then the rows, held as texts until the page is full
// or the rows end. The first baseline is at 78 and none may pass 559, so with 14 points per line a
// page takes 35 rows.
bool write_pdf(const ExportSheet& sheet, int descriptor, std::string& error) {
  constexpr double kWidth = 842, kHeight = 595, kMargin = 36, kLine = 14,
                   kFontSize = 9;  // A4 landscape, points
  PdfOutput output(descriptor);
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(PdfOutput::write, &output, kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  // The two faces are made once: looking a face up by name for every row is most of a long file's time.
  cairo_font_face_t* regular =
      cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_font_face_t* bold =
      cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_face(cr, regular);
  cairo_set_font_size(cr, kFontSize);
  // Taken after the regular face and size are set, since the run measures its glyphs with this
  // font and they are later drawn with the context's current one.
  GlyphRun run(cairo_get_scaled_font(cr));
  // At least one column, so that a sheet without headers does not divide by zero. With five
  // columns each is 770 / 5 = 154 points wide.
  const std::size_t columns = std::max<std::size_t>(1, sheet.headers.size());
  const double column_width = (kWidth - 2 * kMargin) / static_cast<double>(columns);
  const auto column_x = [&](std::size_t c) { return kMargin + static_cast<double>(c) * column_width; };
  // Each cell's text is clipped to its box: the column's width less a gap, a line above the baseline and
  // a little below.
  const auto clip_cells = [&](double x, double first_y, double last_y) {
    cairo_rectangle(cr, x, first_y - kLine, column_width - 4, last_y - first_y + kLine + 4);
    cairo_clip(cr);
  };
  const auto draw_header = [&](double y) {
    cairo_set_font_face(cr, bold);
    for (std::size_t c = 0; c < sheet.headers.size(); ++c) {
      cairo_save(cr);
      clip_cells(column_x(c), y, y);
      cairo_move_to(cr, column_x(c), y);
      cairo_show_text(cr, sheet.headers[c].c_str());
      cairo_restore(cr);
    }
    // Rows are drawn in the regular face, so it must be back in place before draw_page_rows runs.
    cairo_set_font_face(cr, regular);
  };
  const auto page_start = [&]() {
    cairo_set_font_face(cr, bold);
    cairo_set_font_size(cr, 12);
    cairo_move_to(cr, kMargin, kMargin);
    cairo_show_text(cr, sheet.name.c_str());
    cairo_set_font_size(cr, kFontSize);
    draw_header(kMargin + 2 * kLine);
    // Must equal `first_y`, the baseline where draw_page_rows puts the first row.
    return kMargin + 3 * kLine;
  };
  // A page's rows are drawn column by column, each column's cells as one run of glyphs under one clip:
  // the cells' boxes in a column touch, so the union of their clips is one rectangle. A clip per cell
  // (and a text object per cell) was most of a long file's time.
  const double first_y = kMargin + 3 * kLine;
  // Row slots and their strings are reused from page to page; `page_rows` tells how many belong to
  // the current one, and texts beyond it are left over from before.
  std::vector<std::vector<std::string>> page;  // the page's texts, row by row
  std::size_t page_rows = 0;
  cairo_status_t text_status = CAIRO_STATUS_SUCCESS;
  const auto draw_page_rows = [&]() {
    for (std::size_t c = 0; c < columns && text_status == CAIRO_STATUS_SUCCESS; ++c) {
      run.clear();
      double y = first_y;
      for (std::size_t r = 0; r < page_rows && text_status == CAIRO_STATUS_SUCCESS; ++r, y += kLine) {
        if (c < page[r].size()) text_status = run.add(column_x(c), y, page[r][c]);
      }
      // An empty run has nothing to show. With no rows the run is always empty, so the subtraction
      // of 1 from `page_rows` below never wraps around.
      if (run.empty() || text_status != CAIRO_STATUS_SUCCESS) continue;
      cairo_save(cr);
      clip_cells(column_x(c), first_y, first_y + static_cast<double>(page_rows - 1) * kLine);
      run.show(cr);
      cairo_restore(cr);
    }
    page_rows = 0;
  };
  double y = page_start();
  std::vector<ExportCell> row;
  while (text_status == CAIRO_STATUS_SUCCESS && sheet.rows.next(row)) {
    // The page is closed only when a further row arrives, so 35 rows fill exactly one page and no
    // blank one follows.
    if (y > kHeight - kMargin) {
      draw_page_rows();
      cairo_show_page(cr);
      y = page_start();
    }
    if (page.size() <= page_rows) page.emplace_back();
    std::vector<std::string>& texts = page[page_rows++];
    texts.resize(row.size());
    for (std::size_t c = 0; c < row.size(); ++c) cell_text(row[c], texts[c]);
    y += kLine;
  }
  // Draws the rows still held back. A table without rows gets here too and yields one page with
  // title and headers.
  draw_page_rows();
  cairo_show_page(cr);
  // Read now, because the context is gone after the next line.
  const cairo_status_t drawing = cairo_status(cr);
  cairo_destroy(cr);
  cairo_font_face_destroy(regular);
  cairo_font_face_destroy(bold);
  // Finishing sends the rest of the document through PdfOutput::write, so the last flush has to
  // come after it or the end of the file would be missing.
  cairo_surface_finish(surface);
  cairo_status_t status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status == CAIRO_STATUS_SUCCESS && !output.flush()) status = CAIRO_STATUS_WRITE_ERROR;
  // A text cairo cannot draw fails the file instead of ending it early.
  if (status == CAIRO_STATUS_SUCCESS) status = text_status != CAIRO_STATUS_SUCCESS ? text_status : drawing;
  if (status != CAIRO_STATUS_SUCCESS) {
    error = std::string("cannot write the PDF: ") + cairo_status_to_string(status);
    return false;
  }
  return true;
}

// Shared route of the two in-memory exports. `grid` has to stay alive until write_export returns,
// as the rows only refer to it. An empty vector means failure, with the reason in `error`.
std::vector<std::uint8_t> grid_file(const std::string& format, const json& table, int scale,
                                    std::string& error) {
  ExportGrid grid;
  if (!make_grid(table, scale, grid, error)) return {};
  const auto rows = grid_rows(grid);
  const auto file = write_export(format, ExportSheet{grid.name, grid.headers, *rows}, error);
  return file ? file->read(0, static_cast<std::size_t>(file->size())) : std::vector<std::uint8_t>{};
}

}  // namespace

std::unique_ptr<ExportRows> grid_rows(const ExportGrid& grid) { return std::make_unique<GridRows>(grid); }

// The cursor and the layout are borrowed and must outlive the result. Reading starts wherever the
// cursor stands.
std::unique_ptr<ExportRows> cursor_rows(const flatweave::Layout* row, RowCursor& cursor, int scale) {
  return std::make_unique<CursorRows>(row, cursor, scale);
}

// Keeps the order of the fields, which is also the order of the cells from cursor_rows.
std::vector<std::string> field_headers(const flatweave::Layout* row) {
  std::vector<std::string> headers;
  for (const flatweave::Field& f : row->fields) headers.push_back(f.name);
  return headers;
}

// Takes over the descriptor and closes it in the destructor. The size is fixed here once; if it
// cannot be determined it stays 0.
ExportFile::ExportFile(int descriptor) : descriptor_(descriptor) {
  struct stat status {};
  if (fstat(descriptor_, &status) == 0) size_ = static_cast<std::uint64_t>(status.st_size);
}

ExportFile::~ExportFile() { ::close(descriptor_); }

// Returns exactly `length` bytes or throws. Reaching the end of the file early counts as a
// failure, so callers must keep offset plus length within size().
std::vector<std::uint8_t> ExportFile::read(std::uint64_t offset, std::size_t length) const {
  std::vector<std::uint8_t> bytes(length);
  std::size_t done = 0;
  while (done < length) {
    // pread takes the position as an argument and leaves the descriptor's own offset alone, so
    // reads do not depend on one another. A short read is continued from `done`.
    const ssize_t n =
        pread(descriptor_, bytes.data() + done, length - done, static_cast<off_t>(offset + done));
    if (n <= 0) throw std::runtime_error("cannot read the export file");
    done += static_cast<std::size_t>(n);
  }
  return bytes;
}

// Hashes in pieces of 1 MiB, so memory does not grow with the file: 2500000 bytes are read as two
// full pieces and one of 402848.
std::string ExportFile::sha256_hex() const {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
  constexpr std::size_t kPiece = 1 << 20;
  for (std::uint64_t at = 0; at < size_; at += kPiece) {
    const auto piece = read(at, static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size_ - at)));
    EVP_DigestUpdate(context, piece.data(), piece.size());
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context, digest.data(), &length);
  EVP_MD_CTX_free(context);
  static const char* const kDigits = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half of the byte first: 0xAF gives "af".
    hex.push_back(kDigits[digest[i] >> 4]);
    hex.push_back(kDigits[digest[i] & 15]);
  }
  return hex;
}

std::shared_ptr<const ExportFile> write_export(const std::string& format, const ExportSheet& sheet,
                                               std::string& error) {
  // Declared first, so it is destroyed on every return path and takes the working files with it.
  const ScratchFolder folder;
  if (folder.path().empty()) {
    error = "cannot create a temporary folder for the export";
    return nullptr;
  }
  const std::filesystem::path file = folder.path() / (format == "Pdf" ? "export.pdf" : "export.xlsx");
  bool written = false;
  if (format == "Pdf") {
    // Readable and writable by the owner alone, and not inherited by programs the process starts.
    const int descriptor = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (descriptor < 0) {
      error = "cannot create the PDF file";
      return nullptr;
    }
    written = write_pdf(sheet, descriptor, error);
    ::close(descriptor);
  } else {
    written = write_xlsx(sheet, file, folder.path().c_str(), error);
  }
  // The writer has already set `error`; the unfinished file goes with the folder.
  if (!written) return nullptr;
  // Opened before the folder goes: the file lives on, unnamed, as long as it is open.
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    error = "cannot read the written export";
    return nullptr;
  }
  // From here the ExportFile owns the descriptor, and the disk space is released when the last
  // holder lets go.
  return std::make_shared<const ExportFile>(descriptor);
}

std::vector<std::uint8_t> export_xlsx(const json& table, int scale, std::string& error) {
  return grid_file("Xlsx", table, scale, error);
}

std::vector<std::uint8_t> export_pdf(const json& table, int scale, std::string& error) {
  return grid_file("Pdf", table, scale, error);
}

}  // namespace peer::service
