/*
 * Turns script source into a token vector in one left-to-right pass of a private Lexer, which
 * Tokenize builds and runs once per call. Run looks at the current character and hands off to
 * helpers for comments, strings, colours and numbers. Each helper advances the shared position and
 * pushes tokens stamped with the current line counter. Line breaks inside comments, strings and
 * continuations raise that counter without producing a newline token, so every token keeps the
 * line it started on. Errors throw ScriptError with that line, and a successful run ends with a
 * newline token and then an end token.
 */
#include "avs/lexer.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "avs/script_error.h"

namespace qs::avs {
namespace {

bool IsIdentStart(unsigned char c) {
  return std::isalpha(c) || c == '_';
}
bool IsIdentChar(unsigned char c) {
  return std::isalnum(c) || c == '_';
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

class Lexer {
 public:
  explicit Lexer(const std::string& s) : s_(s) {}

  std::vector<Token> Run() {
    // The mark is skipped only at offset 0; its bytes anywhere else reach the "unexpected byte"
    // branch.
    if (s_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;  // a UTF-8 byte-order mark
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (IsBlank(c)) {
        ++pos_;
      } else if (c == '\n') {
        std::size_t next = NextLineContinuation();
        if (next == 0) Push(TokenKind::kNewline, "\n");
        ++line_;
        pos_ = next == 0 ? pos_ + 1 : next;
      } else if (c == '#') {
        while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
      } else if (c == '/' && Peek(1) == '*') {
        SkipBlockComment();
      } else if (c == '\\') {
        // A continuation mark at the end of a line joins it with the next.
        std::size_t p = pos_ + 1;
        while (p < s_.size() && IsBlank(s_[p])) ++p;
        // After a trailing "\", only blanks may follow before the line break or the end of input.
        if (p < s_.size() && s_[p] != '\n') Fail("unexpected character \"\\\"");
        pos_ = p;
        // At the end of input the position stays at the end and no line is counted.
        if (pos_ < s_.size()) {
          ++line_;
          ++pos_;
        }
      } else if (c == '"') {
        LexString();
      } else if (c == '$') {
        LexColour();
      } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                 (c == '.' && std::isdigit(static_cast<unsigned char>(Peek(1))))) {
        LexNumber();
      } else if (IsIdentStart(static_cast<unsigned char>(c))) {
        std::size_t start = pos_;
        while (pos_ < s_.size() && IsIdentChar(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        Push(TokenKind::kIdentifier, s_.substr(start, pos_ - start));
      } else if (c == '+' && Peek(1) == '+') {
        Push(TokenKind::kPunct, "++");
        pos_ += 2;
      } else if (std::string("(),.=+-*/%!").find(c) != std::string::npos) {
        Push(TokenKind::kPunct, std::string(1, c));
        ++pos_;
      } else {
        unsigned char u = static_cast<unsigned char>(c);
        // Printable ASCII is quoted in the message; other bytes are given by number, so control
        // bytes and non-ASCII bytes never appear raw in the one-line error.
        if (u >= 0x20 && u < 0x7f) Fail(std::string("unexpected character \"") + c + "\"");
        Fail("unexpected byte " + std::to_string(u));
      }
    }
    Push(TokenKind::kNewline, "\n");
    Push(TokenKind::kEnd, "");
    return std::move(tokens_);
  }

 private:
  // Returns '\0' past the end, a value no caller's test accepts, so lookahead at the end of input
  // just fails the test.
  char Peek(std::size_t ahead) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }

  [[noreturn]] void Fail(const std::string& message) const { throw ScriptError(line_, message); }

  void Push(TokenKind kind, std::string text) {
    Token t;
    t.kind = kind;
    t.text = std::move(text);
    t.line = line_;
    tokens_.push_back(std::move(t));
  }

  // A line whose first non-blank character is "\" continues the previous
  // one: returns the position after that mark, or 0.
  std::size_t NextLineContinuation() const {
    std::size_t p = pos_ + 1;
    while (p < s_.size() && IsBlank(s_[p])) ++p;
    return p < s_.size() && s_[p] == '\\' ? p + 1 : 0;
  }

  void SkipBlockComment() {
    pos_ += 2;
    while (pos_ < s_.size() && !(s_[pos_] == '*' && Peek(1) == '/')) {
      if (s_[pos_] == '\n') ++line_;
      ++pos_;
    }
    // The error carries the line reached at the end of input, not the line where the comment
    // opened.
    if (pos_ >= s_.size()) Fail("unterminated comment");
    pos_ += 2;
  }

  void LexString() {
    int start_line = line_;
    // A triple-quoted string may contain single quotes; neither form processes escapes, and the
    // body is copied verbatim.
    bool triple = Peek(1) == '"' && Peek(2) == '"';
    std::size_t body = pos_ + (triple ? 3 : 1);
    std::size_t end = s_.find(triple ? "\"\"\"" : "\"", body);
    if (end == std::string::npos) throw ScriptError(start_line, "unterminated string");
    std::string text = s_.substr(body, end - body);
    for (char c : text) {
      if (c == '\n') ++line_;
    }
    Token t;
    t.kind = TokenKind::kString;
    t.text = std::move(text);
    // The token gets the opening line, while line_ has already counted the body's newlines for the
    // tokens that follow.
    t.line = start_line;
    tokens_.push_back(std::move(t));
    pos_ = end + (triple ? 3 : 1);
  }

  void LexColour() {
    std::size_t start = ++pos_;
    while (pos_ < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    std::size_t n = pos_ - start;
    // At most 8 hex digits keeps the value within 32 bits, e.g. $FF8000 gives 16744448; the token
    // is an integer whose text keeps the "$" form for messages.
    if (n == 0 || n > 8) Fail("malformed colour value");
    Token t;
    t.kind = TokenKind::kInt;
    t.int_value =
        static_cast<std::int64_t>(std::strtoull(s_.substr(start, n).c_str(), nullptr, 16));
    t.text = "$" + s_.substr(start, n);
    t.line = line_;
    tokens_.push_back(std::move(t));
  }

  void LexNumber() {
    std::size_t start = pos_;
    bool is_float = false;
    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    // "1.5" is a float; "1." followed by a non-identifier is a float too, while "1.Foo" stops at
    // the integer 1 and leaves "." for a method call.
    if (pos_ < s_.size() && s_[pos_] == '.' && std::isdigit(static_cast<unsigned char>(Peek(1)))) {
      is_float = true;
      ++pos_;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    } else if (pos_ < s_.size() && s_[pos_] == '.' &&
               !IsIdentStart(static_cast<unsigned char>(Peek(1)))) {
      // "1." is a float; "a1.Foo" never reaches here because identifiers come first.
      is_float = true;
      ++pos_;
    }
    std::string text = s_.substr(start, pos_ - start);
    Token t;
    t.line = line_;
    t.text = text;
    if (is_float) {
      t.kind = TokenKind::kFloat;
      // from_chars reads "." whatever the C locale of the hosting process.
      double value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      t.float_value = value;
    } else {
      errno = 0;
      unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
      // Values above the int64 maximum are rejected so the cast below is exact. Minus signs come
      // from the parser's unary operator, so 9223372036854775808 fails even when it is written
      // after "-".
      if (errno == ERANGE || v > 0x7fffffffffffffffULL) Fail("number out of range: " + text);
      t.kind = TokenKind::kInt;
      t.int_value = static_cast<std::int64_t>(v);
    }
    tokens_.push_back(std::move(t));
  }

  // A reference: the source must outlive the Lexer, which Tokenize ensures by running it within
  // the call.
  const std::string& s_;
  std::size_t pos_ = 0;
  int line_ = 1;
  std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> Tokenize(const std::string& source) {
  return Lexer(source).Run();
}

}  // namespace qs::avs
