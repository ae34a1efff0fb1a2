// The run report of qova-strandel-cli (--report FILE): one JSON object per
// line for every job of the run, written as the job ends, so that a
// scheduler's log (or a script reading it) sees what happened to each file.
//
//   {"job":3,"source":"/in/c.mov","target":"/out/c_new.mp4","status":"complete",
//    "reason":"","seconds":4.25,"source_bytes":1048576,"target_bytes":524288,
//    "shard":"1/4","node":"node7","pid":4711}
//
// "status" is "complete", "skipped" (a finished output was there already),
// "failed" (with the reason), "cancelled" or "not found" (a FILE that is
// missing; it has no job, "job" is 0). "target_bytes" is null when there is
// no file at the target, "shard" null when the run is not split.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace qs::cli {

struct ReportLine {
  std::size_t job = 0;  // the job's place in the whole plan, from 1; 0 for none
  std::string source;
  std::string target;
  std::string status;
  std::string reason;
  double seconds = 0;
  std::optional<std::uint64_t> source_bytes;
  std::optional<std::uint64_t> target_bytes;
  std::optional<std::string> shard;  // "1/4"
  std::string node;
  long pid = 0;
};

// `text` as a JSON string, quotes included. Bytes that are not UTF-8 become
// U+FFFD: a JSON text must be UTF-8, whatever a file's name holds.
std::string JsonString(std::string_view text);

// One line of the report, without its line end.
std::string ReportJson(const ReportLine& line);

// The report file, opened once and appended to: a run started again adds
// its lines to those of the run before. A link at the file's name is
// refused rather than followed (someone else may have put it there), and so
// is anything that is no regular file. Each line goes out in one write and
// is flushed to disk; a write that could not be finished is taken back, so
// the file only ever holds whole lines.
class ReportFile {
 public:
  static std::unique_ptr<ReportFile> Open(const std::string& path, std::string& error);
  ~ReportFile();
  ReportFile(const ReportFile&) = delete;
  ReportFile& operator=(const ReportFile&) = delete;

  bool Append(const ReportLine& line, std::string& error);

 private:
  explicit ReportFile(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace qs::cli
