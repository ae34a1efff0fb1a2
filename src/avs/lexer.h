// Tokens of the script language: identifiers, numbers, strings, colours,
// punctuation and line ends. Comments ("#" to the end of the line, /* */)
// and line continuations ("\" at the end of a line or at the start of the
// next) are consumed here, so the parser sees one statement per line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qs::avs {

enum class TokenKind { kIdentifier, kInt, kFloat, kString, kPunct, kNewline, kEnd };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;  // identifier name, string contents or punctuation
  std::int64_t int_value = 0;
  double float_value = 0;
  int line = 1;
};

// Splits `source` into tokens. Throws ScriptError on a malformed token
// (unterminated string, stray character, number out of range).
std::vector<Token> Tokenize(const std::string& source);

}  // namespace qs::avs
