/*
 * Splits description text into tokens on demand: next() skips blanks and comments, notes the
 * position, and chooses a branch by the first character. Characters of the text are consumed
 * through advance(), which keeps line and column in step with the offset, so tokens and errors
 * carry matching positions. A character or number that fits no rule leaves by throwing
 * SyntaxError. The text is held as a view, so its owner must outlive the lexer.
 */
#pragma once

#include <cctype>
#include <string>
#include <string_view>

#include "diagnostics.h"
#include "int128.h"

// Tokens of the description language: names, integers and punctuation; `#` comments are skipped.
namespace servicec::detail {

enum class Tok { ident, integer, punct, end };

struct Token {
  Tok kind = Tok::end;
  std::string text;
  uint128 value = 0;
  SourcePos pos;
};

// Thrown inside the parser only; turned into one diagnostic at the file boundary.
struct SyntaxError {
  SourcePos pos;
  std::string message;
};

class Lexer {
 public:
  Lexer(const std::string& path, std::string_view text) : path_(path), text_(text) {}

  Token next() {
    skip_space_and_comments();
    Token t;
    t.pos = {path_, line_, column_};
    // A fresh Token has kind end, so at the end of the text it goes back as it is, however often
    // next() is called.
    if (at_ >= text_.size()) return t;
    const char c = text_[at_];
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      t.kind = Tok::ident;
      while (at_ < text_.size() &&
             (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) {
        t.text += advance();
      }
      return t;
    }
    if (std::isdigit(static_cast<unsigned char>(c))) return number(t);
    // The arrow needs both characters. A lone '-' falls through to kPunct, so "-5" yields a punct
    // and then an integer.
    if (c == '-' && at_ + 1 < text_.size() && text_[at_ + 1] == '>') {
      advance();
      advance();
      t.kind = Tok::punct;
      t.text = "->";
      return t;
    }
    static constexpr std::string_view kPunct = "{}()<>,;:=@-.";
    if (kPunct.find(c) != std::string_view::npos) {
      t.kind = Tok::punct;
      t.text = std::string(1, advance());
      return t;
    }
    throw SyntaxError{t.pos, std::string("unexpected character '") + c + "'"};
  }

 private:
  char advance() {
    const char c = text_[at_++];
    if (c == '\n') {
      ++line_;
      column_ = 1;
    } else {
      // Columns count bytes, so a two-byte UTF-8 character in a comment moves the column by two.
      ++column_;
    }
    return c;
  }

  void skip_space_and_comments() {
    while (at_ < text_.size()) {
      const char c = text_[at_];
      if (c == '#') {
        while (at_ < text_.size() && text_[at_] != '\n') advance();
      } else if (std::isspace(static_cast<unsigned char>(c))) {
        advance();
      } else {
        return;
      }
    }
  }

  Token number(Token t) {
    t.kind = Tok::integer;
    unsigned base = 10;
    if (text_[at_] == '0' && at_ + 1 < text_.size() && (text_[at_ + 1] == 'x' || text_[at_ + 1] == 'X')) {
      t.text += advance();
      t.text += advance();
      base = 16;
    }
    bool any = false;
    while (at_ < text_.size() && std::isxdigit(static_cast<unsigned char>(text_[at_]))) {
      const char c = text_[at_];
      const unsigned digit =
          std::isdigit(static_cast<unsigned char>(c))
              ? static_cast<unsigned>(c - '0')
              : static_cast<unsigned>(std::tolower(static_cast<unsigned char>(c)) - 'a' + 10);
      // In base 10 a hex letter ends the digits here, and the check after the loop rejects it:
      // "12a" stops at 'a' and is malformed.
      if (digit >= base) break;
      // 2^127 is the largest magnitude a discriminant may take.
      const uint128 limit = static_cast<uint128>(1) << 127;
      // Tested before multiplying, so the arithmetic cannot wrap. The limit itself passes, because
      // the parser needs 2^127 for the lowest negative discriminant.
      if (t.value > (limit - digit) / base) throw SyntaxError{t.pos, "integer is too large"};
      t.value = t.value * base + digit;
      t.text += advance();
      any = true;
    }
    // Reached by a hex prefix with no digit after it, such as "0x" or "0xg".
    if (!any) throw SyntaxError{t.pos, "malformed integer"};
    if (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_')) {
      throw SyntaxError{t.pos, "malformed integer"};
    }
    return t;
  }

  std::string path_;
  std::string_view text_;
  std::size_t at_ = 0;
  int line_ = 1;
  int column_ = 1;
};

}  // namespace servicec::detail
