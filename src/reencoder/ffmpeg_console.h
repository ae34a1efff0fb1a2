// FFmpeg's console as the re-encoding component sees it: the command line as
// the log shows it, the machine-readable progress on standard output and the
// messages on standard error.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qs::reencoder {

// The argument list as one line for the log, each argument quoted when it
// holds blanks or quotes.
std::string RenderArguments(const std::vector<std::string>& args);

// Reads FFmpeg's "-progress" output: feed it what arrives, it reports the
// newest frame count and whether the final block was seen.
class ProgressReader {
 public:
  void Feed(std::string_view bytes);
  std::int64_t frames() const { return frames_; }
  bool ended() const { return ended_; }

 private:
  void Line(std::string_view line);
  std::string pending_;
  std::int64_t frames_ = 0;
  bool ended_ = false;
};

// FFmpeg's messages: logged line by line as they come, the last few kept for
// the outcome's message.
class EncoderMessages {
 public:
  explicit EncoderMessages(std::function<void(const std::string&)> log) : log_(std::move(log)) {}

  void Feed(std::string_view chunk);
  // At FFmpeg's end: what is left without a line end is a line too.
  void Flush() { TakeLines(true); }
  const std::deque<std::string>& last_lines() const { return last_lines_; }

 private:
  void TakeLines(bool flush);

  std::function<void(const std::string&)> log_;
  std::string pending_;
  std::deque<std::string> last_lines_;
};

// Why FFmpeg failed with `status`: its first message that names the cause
// (the later ones are FFmpeg's summary, "[wmav2 @ 0x55d5d0279780]" shortened
// to "[wmav2]"), or the status.
std::string EncoderFailure(int status, const std::deque<std::string>& last_lines);

}  // namespace qs::reencoder
