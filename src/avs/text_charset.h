// Subtitle files come in whatever code page their author's system used.
// These helpers find a text file's character set and turn the text into
// UTF-8, which is what the subtitle renderer reads.
#pragma once

#include <string>
#include <string_view>

namespace qs::avs {

// The character set of `bytes`, as a name iconv knows: "UTF-8" for valid
// UTF-8 (with or without a byte-order mark; plain ASCII included),
// "UTF-16LE" / "UTF-16BE" / "UTF-32LE" / "UTF-32BE" for a byte-order mark,
// otherwise uchardet's guess ("WINDOWS-1251", "ISO-8859-2", ...; its
// "ISO-8859-1" read as the wider WINDOWS-1252), and "WINDOWS-1252" when it
// has none (the code page such files were mostly
// written in).
std::string DetectCharset(std::string_view bytes);

// `bytes` in `charset` as UTF-8 without a byte-order mark. False when the
// charset is unknown to iconv; characters that cannot be converted become
// U+FFFD.
bool ConvertToUtf8(std::string_view bytes, const std::string& charset, std::string& utf8);

}  // namespace qs::avs
