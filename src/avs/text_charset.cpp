#include "avs/text_charset.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <cerrno>
#include <memory>

namespace qs::avs {
namespace {

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

bool IsUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + extra >= s.size()) return false;
    for (int k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += extra + 1;
  }
  return true;
}

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};

}  // namespace

std::string DetectCharset(std::string_view bytes) {
  // Byte-order marks first: UTF-32LE begins like UTF-16LE.
  if (StartsWith(bytes, std::string_view("\xFF\xFE\x00\x00", 4))) return "UTF-32LE";
  if (StartsWith(bytes, std::string_view("\x00\x00\xFE\xFF", 4))) return "UTF-32BE";
  if (StartsWith(bytes, "\xFF\xFE")) return "UTF-16LE";
  if (StartsWith(bytes, "\xFE\xFF")) return "UTF-16BE";
  if (StartsWith(bytes, "\xEF\xBB\xBF") || IsUtf8(bytes)) return "UTF-8";
  std::unique_ptr<uchardet, decltype(&uchardet_delete)> detector(uchardet_new(), &uchardet_delete);
  std::string charset;
  if (detector && uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) == 0) {
    uchardet_data_end(detector.get());
    const char* guess = uchardet_get_charset(detector.get());
    if (guess != nullptr) charset = guess;
  }
  // An empty guess means "no idea"; ASCII cannot be, as the text is not UTF-8.
  if (charset.empty() || charset == "ASCII" || charset == "UTF-8") return "WINDOWS-1252";
  // Windows-1252 is ISO-8859-1 with letters (œ, Š, €, curly quotes) where
  // the latter has unprintable control codes, which no subtitle holds.
  if (charset == "ISO-8859-1") return "WINDOWS-1252";
  return charset;
}

bool ConvertToUtf8(std::string_view bytes, const std::string& charset, std::string& utf8) {
  utf8.clear();
  std::unique_ptr<void, IconvCloser> cd(iconv_open("UTF-8", charset.c_str()));
  if (cd.get() == reinterpret_cast<void*>(-1)) {
    cd.release();
    return false;
  }
  auto* handle = static_cast<iconv_t>(cd.get());
  const std::string kReplacement = "\xEF\xBF\xBD";
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  char buffer[4096];
  while (in_left > 0) {
    char* out = buffer;
    std::size_t out_left = sizeof buffer;
    std::size_t rc = iconv(handle, &in, &in_left, &out, &out_left);
    utf8.append(buffer, static_cast<std::size_t>(out - buffer));
    if (rc != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // An invalid or cut-off sequence: one replacement character, then on.
    utf8 += kReplacement;
    ++in;
    --in_left;
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state.
  char* out = buffer;
  std::size_t out_left = sizeof buffer;
  iconv(handle, nullptr, nullptr, &out, &out_left);
  utf8.append(buffer, static_cast<std::size_t>(out - buffer));
  if (StartsWith(utf8, "\xEF\xBB\xBF")) utf8.erase(0, 3);
  return true;
}

}  // namespace qs::avs
