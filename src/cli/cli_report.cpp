/*
 * Writes the --report run log: JsonString turns any bytes into a UTF-8 JSON string, ReportJson
 * lays one ReportLine out as a single JSON object, and ReportFile owns an append-only descriptor
 * that Append fills one whole line at a time. Open must succeed before any Append, and the
 * descriptor stays open until the ReportFile is destroyed.
 */
#include "cli/cli_report.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qs::cli {
namespace {

// The length of the UTF-8 sequence at `text[at]`, or 0 when it is not one
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t Utf8Length(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(at);
  std::size_t length = 0;
  std::uint32_t code = 0;
  // ASCII is one byte; the lead byte ranges below leave out 0x80 to 0xc1 (continuation bytes and
  // the overlong two-byte leads) and 0xf5 and above.
  if (first < 0x80) return 1;
  if (first >= 0xc2 && first <= 0xdf) {
    length = 2;
    code = first & 0x1f;
  } else if (first >= 0xe0 && first <= 0xef) {
    length = 3;
    code = first & 0x0f;
  } else if (first >= 0xf0 && first <= 0xf4) {
    length = 4;
    code = first & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused rather than read past the end.
  if (at + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xc0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3f);
  }
  // Refuses what the lead byte alone cannot: e0 80 80 decodes to 0, below 0x800; ed a0 80 to
  // 0xd800, a surrogate; f4 90 80 80 to 0x110000, past the last code point.
  if ((length == 3 && (code < 0x800 || (code >= 0xd800 && code <= 0xdfff))) ||
      (length == 4 && (code < 0x10000 || code > 0x10ffff))) {
    return 0;
  }
  return length;
}

std::string Number(std::optional<std::uint64_t> value) {
  return value ? std::to_string(*value) : "null";
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string json = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char ch = static_cast<unsigned char>(text[at]);
    const std::size_t length = Utf8Length(text, at);
    // Each bad byte gets its own replacement character and the scan goes on at the next byte, so
    // ff 41 becomes the replacement character followed by 'A'.
    if (length == 0) {
      json += "\xef\xbf\xbd";
      ++at;
      continue;
    }
    if (length > 1) {
      json.append(text.substr(at, length));
      at += length;
      continue;
    }
    ++at;
    switch (ch) {
      case '"':
        json += "\\\"";
        break;
      case '\\':
        json += "\\\\";
        break;
      case '\n':
        json += "\\n";
        break;
      case '\r':
        json += "\\r";
        break;
      case '\t':
        json += "\\t";
        break;
      default:
        if (ch < 0x20 || ch == 0x7f) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
          json += escaped;
        } else {
          json += static_cast<char>(ch);
        }
    }
  }
  return json + "\"";
}

std::string ReportJson(const ReportLine& line) {
  char seconds[32];
  // Milliseconds are plenty, and a fixed form reads the same everywhere.
  std::snprintf(seconds, sizeof seconds, "%.3f",
                std::isfinite(line.seconds) && line.seconds > 0 ? line.seconds : 0.0);
  // Keys come in a fixed order, and an unset optional value is written as null.
  std::string json = "{\"job\":" + std::to_string(line.job);
  json += ",\"source\":" + JsonString(line.source);
  json += ",\"target\":" + JsonString(line.target);
  json += ",\"status\":" + JsonString(line.status);
  json += ",\"reason\":" + JsonString(line.reason);
  json += ",\"seconds\":" + std::string(seconds);
  json += ",\"source_bytes\":" + Number(line.source_bytes);
  json += ",\"target_bytes\":" + Number(line.target_bytes);
  json += ",\"shard\":" + (line.shard ? JsonString(*line.shard) : std::string("null"));
  json += ",\"node\":" + JsonString(line.node);
  json += ",\"pid\":" + std::to_string(line.pid) + "}";
  return json;
}

std::unique_ptr<ReportFile> ReportFile::Open(const std::string& path, std::string& error) {
  // Non-blocking only for the open: a pipe planted at the name must not
  // hold the run up.
  const int fd =
      open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  // O_NOFOLLOW makes open fail with ELOOP when the name is a symbolic link, which gets its own
  // message.
  if (fd < 0) {
    error = "cannot open the report " + path + ": " +
            (errno == ELOOP ? std::string("it is a symbolic link") : std::strerror(errno));
    return nullptr;
  }
  struct stat info {};
  // A FIFO, device or directory at the name opens but is refused here, and its descriptor is
  // closed.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    error = "cannot use the report " + path + ": it is no regular file";
    return nullptr;
  }
  // Setting the status flags to O_APPEND alone drops O_NONBLOCK, so later writes block as usual.
  fcntl(fd, F_SETFL, O_APPEND);
  return std::unique_ptr<ReportFile>(new ReportFile(fd));
}

ReportFile::~ReportFile() {
  close(fd_);
}

bool ReportFile::Append(const ReportLine& line, std::string& error) {
  const std::string text = ReportJson(line) + "\n";
  // The size before the write is where a partly written line is cut back to.
  struct stat before {};
  if (fstat(fd_, &before) != 0) {
    error = std::strerror(errno);
    return false;
  }
  ssize_t written;
  // A write cut short by a signal before it wrote anything is tried again.
  do {
    written = write(fd_, text.data(), text.size());
  } while (written < 0 && errno == EINTR);
  if (written != static_cast<ssize_t>(text.size())) {
    // A short write, one of zero bytes included, is reported as a full disk.
    error = written < 0 ? std::strerror(errno) : "the disk is full";
    // A part of the line went out: take it back.
    if (written > 0 && ftruncate(fd_, before.st_size) != 0) error += " (a part of a line is left)";
    return false;
  }
  // Pushes the line's data to the disk before Append reports it written.
  fdatasync(fd_);
  return true;
}

}  // namespace qs::cli
