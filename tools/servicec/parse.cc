/*
 * Recursive-descent parser that turns the text of one description file into an ast::File. It looks
 * one token ahead: a parsing method starts with tok_ on the first token of its construct and
 * leaves it on the first token after it. Names are not checked against declarations here, so
 * unknown types and duplicates pass through to the resolver. A syntax error is thrown from
 * whatever depth it occurs at and caught once, in parse_file().
 */
#include "parse.h"

#include "lexer.h"

#include <cctype>
#include <stdexcept>

namespace servicec {
namespace {

using detail::Lexer;
using detail::SyntaxError;
using detail::Tok;
using detail::Token;

class Parser {
 public:
  // Loads the first token and can therefore throw already, which is why parse_file() constructs
  // the parser inside its try block.
  Parser(const std::string& path, std::string_view text) : lexer_(path, text) { tok_ = lexer_.next(); }

  ast::File file(const std::string& path) {
    ast::File f;
    f.path = path;
    while (tok_.kind != Tok::end) {
      if (is_ident("struct") || is_ident("tuple") || is_ident("enum")) {
        f.types.push_back(type_decl());
      } else if (is_ident("module")) {
        f.modules.push_back(module());
      } else if (is_ident("permissions")) {
        permissions(f.permissions);
      } else {
        fail("expected 'struct', 'tuple', 'enum', 'module' or 'permissions'");
      }
    }
    return f;
  }

 private:
  // Describes and locates the current token, so it must be called before tok_ moves on.
  [[noreturn]] void fail(const std::string& message) const {
    const std::string found = tok_.kind == Tok::end ? "end of file" : "'" + tok_.text + "'";
    throw SyntaxError{tok_.pos, message + ", found " + found};
  }

  bool is_ident(std::string_view word) const { return tok_.kind == Tok::ident && tok_.text == word; }
  bool is_punct(std::string_view p) const { return tok_.kind == Tok::punct && tok_.text == p; }

  void expect(std::string_view p) {
    if (!is_punct(p)) fail("expected '" + std::string(p) + "'");
    tok_ = lexer_.next();
  }

  bool accept(std::string_view p) {
    if (!is_punct(p)) return false;
    tok_ = lexer_.next();
    return true;
  }

  // The lexer has no keyword tokens, so words such as "struct" or "align" are accepted as names
  // too.
  Token name(const char* what) {
    if (tok_.kind != Tok::ident) fail(std::string("expected ") + what);
    Token t = tok_;
    tok_ = lexer_.next();
    return t;
  }

  std::uint64_t count(const char* what) {
    if (tok_.kind != Tok::integer) fail(std::string("expected ") + what);
    // Sizes and offsets stay below 2^53 in every layout.
    if (tok_.value >= (static_cast<uint128>(1) << 53)) {
      // Thrown directly because the token has the right kind; the ", found" ending of fail() would
      // mislead.
      throw SyntaxError{tok_.pos, std::string(what) + " is too large"};
    }
    const auto v = static_cast<std::uint64_t>(tok_.value);
    tok_ = lexer_.next();
    return v;
  }

  // "seq" and "padded" are special only when their bracket follows; otherwise they are kept as
  // plain names for the resolver to judge. Nested types recurse, so seq<padded(u32, 4)> is a seq
  // node holding a padded node.
  ast::TypeRef type_ref() {
    ast::TypeRef t;
    t.pos = tok_.pos;
    const Token n = name("a type");
    if (n.text == "seq" && is_punct("<")) {
      expect("<");
      t.form = ast::TypeRef::Form::seq;
      t.inner.push_back(type_ref());
      expect(">");
    } else if (n.text == "padded" && is_punct("(")) {
      expect("(");
      t.form = ast::TypeRef::Form::padded;
      t.inner.push_back(type_ref());
      expect(",");
      t.padding = count("a padding byte count");
      expect(")");
    } else {
      t.name = n.text;
      // Accepted after any plain name; the resolver limits it to i64 and u64.
      if (is_ident("split")) {
        t.split = true;
        tok_ = lexer_.next();
      }
    }
    return t;
  }

  // The options may come in either order and at most once: "align 8 size 24" and "size 24 align 8"
  // mean the same.
  void options(ast::TypeDecl& d) {
    for (;;) {
      if (is_ident("align")) {
        if (d.align) fail("'align' given twice");
        tok_ = lexer_.next();
        d.align = count("an alignment");
      } else if (is_ident("size")) {
        if (d.size) fail("'size' given twice");
        tok_ = lexer_.next();
        d.size = count("a size");
      } else {
        return;
      }
    }
  }

  // An empty result means that no offset was stated, which differs from a stated "@ 0".
  std::optional<std::uint64_t> offset_check() {
    if (!accept("@")) return std::nullopt;
    return count("an offset");
  }

  ast::TypeDecl type_decl() {
    ast::TypeDecl d;
    d.pos = tok_.pos;
    // Copied before the next token overwrites tok_. The caller has already checked that it is one
    // of the three keywords.
    const std::string keyword = tok_.text;
    tok_ = lexer_.next();
    d.kind = keyword == "struct"  ? ast::TypeDecl::Kind::structure
             : keyword == "tuple" ? ast::TypeDecl::Kind::tuple
                                  : ast::TypeDecl::Kind::enumeration;
    d.name = name("a type name").text;
    if (d.kind == ast::TypeDecl::Kind::enumeration) {
      expect(":");
      d.tag = type_ref();
    }
    options(d);
    expect("{");
    while (!accept("}")) {
      if (d.kind == ast::TypeDecl::Kind::structure) {
        ast::Field f;
        f.pos = tok_.pos;
        f.name = name("a field name").text;
        expect(":");
        f.type = type_ref();
        f.offset = offset_check();
        d.fields.push_back(std::move(f));
      } else if (d.kind == ast::TypeDecl::Kind::tuple) {
        ast::Field f;
        f.pos = tok_.pos;
        // Tuple members have no name in the text, so their position serves as one: "0", then "1".
        f.name = std::to_string(d.fields.size());
        f.type = type_ref();
        f.offset = offset_check();
        d.fields.push_back(std::move(f));
      } else {
        d.variants.push_back(variant());
      }
      expect(";");
    }
    return d;
  }

  ast::Variant variant() {
    ast::Variant v;
    v.pos = tok_.pos;
    v.name = name("a variant name").text;
    if (accept("(")) {
      v.payload = type_ref();
      expect(")");
    }
    expect("=");
    const bool negative = accept("-");
    if (tok_.kind != Tok::integer) fail("expected a discriminant");
    const uint128 limit = static_cast<uint128>(1) << 127;
    // The lexer lets 2^127 through for the sake of negative values; a positive one must stay below
    // it to fit int128.
    if (!negative && tok_.value >= limit) throw SyntaxError{tok_.pos, "discriminant is too large"};
    // Subtracting 1 before the cast and again after the negation keeps the lowest value in range.
    // For -2^127 the cast sees 2^127 - 1, which fits, and the final step reaches -2^127; for -5
    // the steps are 4, -4, -5.
    v.discriminant = negative ? -static_cast<int128>(tok_.value - 1) - 1 : static_cast<int128>(tok_.value);
    tok_ = lexer_.next();
    return v;
  }

  void permissions(std::vector<ast::PermissionGroup>& out) {
    tok_ = lexer_.next();
    expect("{");
    while (!accept("}")) {
      ast::PermissionGroup g;
      g.pos = tok_.pos;
      // A path has at least one part. "area.group: read, write;" gives the path [area, group] and
      // two flags.
      g.path.push_back(name("an area name").text);
      while (accept(".")) g.path.push_back(name("a group name").text);
      expect(":");
      do {
        g.flags.push_back(name("a flag name").text);
      } while (accept(","));
      expect(";");
      out.push_back(std::move(g));
    }
  }

  ast::Module module() {
    ast::Module m;
    m.pos = tok_.pos;
    tok_ = lexer_.next();
    m.name = name("a module name").text;
    expect("{");
    while (!accept("}")) {
      m.endpoints.push_back(endpoint());
      expect(";");
    }
    return m;
  }

  ast::Endpoint endpoint() {
    ast::Endpoint e;
    e.pos = tok_.pos;
    if (is_ident("call")) {
      e.kind = ast::Endpoint::Kind::call;
    } else if (is_ident("table")) {
      e.kind = ast::Endpoint::Kind::table;
    } else if (is_ident("export")) {
      e.kind = ast::Endpoint::Kind::export_stream;
    } else if (is_ident("event")) {
      e.kind = ast::Endpoint::Kind::event;
    } else {
      fail("expected 'call', 'table', 'export' or 'event'");
    }
    tok_ = lexer_.next();
    e.name = name("an endpoint name").text;
    // An export written with "like" has no argument list of its own; the resolver copies the
    // arguments from the named table.
    if (e.kind == ast::Endpoint::Kind::export_stream && is_ident("like")) {
      tok_ = lexer_.next();
      e.like_pos = tok_.pos;
      e.like = name("a table stream name").text;
      return e;
    }
    expect("(");
    // The empty list is handled first because the loop demands an argument after each comma, which
    // also rules out a trailing comma.
    if (!accept(")")) {
      do {
        e.arguments.push_back(argument());
      } while (accept(","));
      expect(")");
    }
    if (accept("->")) {
      if (e.kind == ast::Endpoint::Kind::export_stream) {
        throw SyntaxError{e.pos, "an export stream has no result to declare"};
      }
      // A call may omit the result and then has none here. Tables and events must state one, and
      // the resolver dereferences it for them without a further check.
      e.result = type_ref();
    } else if (e.kind == ast::Endpoint::Kind::table || e.kind == ast::Endpoint::Kind::event) {
      fail("expected '->'");
    }
    return e;
  }

  // One token of lookahead cannot tell "id: u32" from a bare "u32", so the start is read as a
  // type. If that was a plain name and ':' follows, the name becomes the argument's name and the
  // real type is read next.
  ast::Argument argument() {
    ast::Argument a;
    a.pos = tok_.pos;
    ast::TypeRef first = type_ref();
    if (first.form == ast::TypeRef::Form::name && !first.split && accept(":")) {
      a.name = first.name;
      a.type = type_ref();
    } else {
      a.type = std::move(first);
    }
    return a;
  }

  Lexer lexer_;
  Token tok_;
};

}  // namespace

ast::File parse_file(const std::string& path, std::string_view text, Diagnostics& diagnostics) {
  try {
    Parser parser(path, text);
    return parser.file(path);
  } catch (const SyntaxError& e) {
    diagnostics.error(e.pos, e.message);
    // What was parsed before the error is dropped, so callers get a file with just its path and
    // must look at the diagnostics.
    ast::File empty;
    empty.path = path;
    return empty;
  }
}

}  // namespace servicec
