/*
 * Converts paths between the core's raw bytes and Qt text: well-formed UTF-8 runs go through Qt's
 * file name codec in one piece, and each other byte is carried as a lone low surrogate.
 * PathToQString scans with Utf8SequenceLength, decodes each valid run and escapes each invalid
 * byte. PathFromQString walks the UTF-16 units, encodes the text between escapes and writes each
 * escape back as its byte. FolderOfPath and PathToUrl build on the same bytes for dialogs and
 * players.
 */
#include "app/path_text.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

namespace qs {
namespace {

// Bytes 0x80 to 0xFF map to U+DC80 to U+DCFF; a byte below 0x80 is always a valid one-byte
// sequence, so it is never escaped.
constexpr char16_t kEscapeBase = 0xDC00;  // + a byte from 0x80 to 0xFF

// The length of the well-formed UTF-8 sequence at `at`, or 0.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  if (first < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's range
  // Lead bytes 0xC0, 0xC1 and 0xF5 to 0xFF, and lone continuation bytes 0x80 to 0xBF, fall to the
  // last branch; the narrowed second-byte ranges reject overlong forms (after 0xE0 and 0xF0) and
  // code points past U+10FFFF (after 0xF4).
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) low = 0xA0;
    if (first == 0xED) high = 0x9F;  // no encoded surrogates
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) low = 0x90;
    if (first == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end counts as invalid, so only its lead byte is escaped and each
  // following byte is checked again on its own.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
  }
  return length;
}

QString DecodeRun(std::string_view run) {
  return QFile::decodeName(QByteArray(run.data(), static_cast<qsizetype>(run.size())));
}

}  // namespace

QString PathToQString(std::string_view path) {
  QString text;
  std::size_t run_start = 0;
  std::size_t at = 0;
  // Valid sequences only advance `at`; the pending run is decoded when an invalid byte or the end
  // is reached. Example: 'a', 0xE9, 'b' gives decode("a"), U+DCE9, then decode("b").
  while (at < path.size()) {
    const std::size_t length = Utf8SequenceLength(path, at);
    if (length > 0) {
      at += length;
      continue;
    }
    text += DecodeRun(path.substr(run_start, at - run_start));
    text += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(path[at])));
    run_start = ++at;
  }
  // The final run, which is empty when the path ends on an escaped byte.
  text += DecodeRun(path.substr(run_start));
  return text;
}

std::string PathFromQString(const QString& path) {
  std::string bytes;
  qsizetype run_start = 0;
  const auto flush = [&](qsizetype end) {
    const QByteArray run = QFile::encodeName(path.mid(run_start, end - run_start));
    bytes.append(run.constData(), static_cast<std::size_t>(run.size()));
  };
  for (qsizetype i = 0; i < path.size(); ++i) {
    const char16_t unit = path.at(i).unicode();
    // A unit in U+DC80 to U+DCFF that follows a high surrogate is the second half of a real
    // character, not an escape, and stays in the run for encodeName.
    const bool paired = i > 0 && path.at(i - 1).isHighSurrogate();
    if (unit >= kEscapeBase + 0x80 && unit <= kEscapeBase + 0xFF && !paired) {
      flush(i);
      bytes.push_back(static_cast<char>(unit - kEscapeBase));
      run_start = i + 1;
    }
  }
  flush(path.size());
  return bytes;
}

QString FolderOfPath(std::string_view path) {
  if (path.empty()) return QString();
  // With no slash, QFileInfo resolves the folder against the working directory; a slash at index 0
  // keeps the root "/" instead of an empty string.
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return QFileInfo(PathToQString(path)).absolutePath();
  return PathToQString(slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
}

QUrl PathToUrl(std::string_view path) {
  const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
  const QString text = QFile::decodeName(bytes);
  // When the bytes decode and re-encode unchanged, Qt builds the URL itself; otherwise each byte
  // outside the unreserved set and '/' is percent-encoded, so 0xE9 becomes %E9 and the URL keeps
  // the exact bytes.
  if (QFile::encodeName(text) == bytes) return QUrl::fromLocalFile(text);
  return QUrl::fromEncoded("file://" + QUrl::toPercentEncoding(bytes, "/"), QUrl::StrictMode);
}

}  // namespace qs
