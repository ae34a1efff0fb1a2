/*
 * Turns FFmpeg's console traffic into the component's terms: the argument list as one loggable
 * line, frame counts from standard output and messages from standard error. ProgressReader and
 * EncoderMessages keep any unfinished line in pending_ between Feed calls and act only on whole
 * lines. EncoderMessages needs Flush at the end so that a last line without a line end still
 * counts, and EncoderFailure then picks a cause from its kept lines.
 */
#include "reencoder/ffmpeg_console.h"

#include "shared/text.h"

namespace qs::reencoder {
namespace {

constexpr std::size_t kErrorLinesKept = 8;

// "[wmav2 @ 0x55d5d0279780] bitrate too low" -> "[wmav2] bitrate too low"
std::string WithoutContextAddress(const std::string& line) {
  std::size_t at = line.find(" @ 0x");
  std::size_t close = line.find(']', at == std::string::npos ? 0 : at);
  if (line.empty() || line[0] != '[' || at == std::string::npos || close == std::string::npos)
    return line;
  return line.substr(0, at) + line.substr(close);
}

}  // namespace

std::string RenderArguments(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) {
    if (!line.empty()) line += ' ';
    // An empty argument becomes two quotes, and inside a quoted argument each quote or backslash
    // gets a backslash before it.
    bool plain = !a.empty() && a.find_first_of(" \t\"'\\") == std::string::npos;
    if (plain) {
      line += a;
      continue;
    }
    line += '"';
    for (char c : a) {
      if (c == '"' || c == '\\') line += '\\';
      line += c;
    }
    line += '"';
  }
  return line;
}

void ProgressReader::Feed(std::string_view bytes) {
  pending_.append(bytes);
  std::size_t start = 0;
  for (std::size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
    Line(std::string_view(pending_).substr(start, nl - start));
  }
  pending_.erase(0, start);
  if (pending_.size() > 4096) pending_.clear();  // no line is that long
}

void ProgressReader::Line(std::string_view line) {
  std::string text = Trim(line);
  if (StartsWith(text, "frame=")) {
    // frames_ only grows, and a count that does not parse is ignored.
    if (auto n = ParseInt64(Trim(std::string_view(text).substr(6))); n && *n > frames_)
      frames_ = *n;
  } else if (text == "progress=end") {
    ended_ = true;
  }
}

void EncoderMessages::Feed(std::string_view chunk) {
  pending_ += chunk;
  TakeLines(false);
}

void EncoderMessages::TakeLines(bool flush) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < pending_.size(); ++i) {
    // CR and LF both end a line; the empty piece between a CR LF pair is skipped.
    if (pending_[i] != '\n' && pending_[i] != '\r') continue;
    std::string line = Trim(std::string_view(pending_).substr(start, i - start));
    start = i + 1;
    if (line.empty()) continue;
    log_(line);
    last_lines_.push_back(line);
    if (last_lines_.size() > kErrorLinesKept) last_lines_.pop_front();
  }
  pending_.erase(0, start);
  if (flush && !Trim(pending_).empty()) {
    last_lines_.push_back(Trim(pending_));
    log_(last_lines_.back());
    pending_.clear();
  }
}

std::string EncoderFailure(int status, const std::deque<std::string>& last_lines) {
  for (const auto& line : last_lines) {
    if (line.find("Conversion failed") != std::string::npos) continue;
    return WithoutContextAddress(line);
  }
  return "FFmpeg ended with status " + std::to_string(status);
}

}  // namespace qs::reencoder
