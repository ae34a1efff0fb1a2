/*
 * Works out what a job's finished output should hold, checks the file at its target against that,
 * and deletes partial files that killed converters left behind. ExpectedFinishedOutput adds up
 * source lengths through SourceSeconds. FinishedOutputProblem first makes sure something is at the
 * target, then hands that expectation to CheckOutputFile. RemoveLeftPartialOutputs stands apart
 * from these two: it takes the fixed head and tail of a partial name from PartialOutputPath and
 * deletes folder entries whose middle part is made only of digits and dashes.
 */
#include "engine/finished_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "shared/partial_output.h"
#include "shared/text.h"

namespace qs {
namespace {

// The length of one source (or its edit), in seconds.
std::optional<double> SourceSeconds(const cl_File& file, bool with_edit) {
  // Without a positive frame rate no length can be derived. Edit frames count inclusively: begin
  // 100 and end 199 give 100 frames, which is 4 seconds at 25 fps.
  const std::optional<double> rate = ParseDecimal(Trim(file.info.video.frame_rate));
  if (!rate || *rate <= 0) return std::nullopt;
  if (with_edit && file.edit) {
    const std::int64_t frames = file.edit->end_frame - file.edit->begin_frame + 1;
    if (frames <= 0) return std::nullopt;
    return static_cast<double>(frames) / *rate;
  }
  // Without an edit (or when merging), the whole file's frame count is used.
  const std::optional<double> frames = ParseDecimal(Trim(file.info.video.frame_count));
  if (!frames || *frames <= 0) return std::nullopt;
  return *frames / *rate;
}

// A tag must be non-empty and hold only digits and '-'.
bool AllTagCharacters(std::string_view tag) {
  if (tag.empty()) return false;
  for (const char ch : tag) {
    if ((ch < '0' || ch > '9') && ch != '-') return false;
  }
  return true;
}

}  // namespace

OutputExpectation ExpectedFinishedOutput(const FileList& list, const cl_job& job, bool merge,
                                         const std::vector<std::string>& merge_sources) {
  OutputExpectation expected;
  const std::vector<std::string> sources =
      merge ? merge_sources : std::vector<std::string>{job.source_file};
  bool sound = false;
  // Starts at zero and, once any source has no entry or no known length, stays unknown for the
  // rest of the loop.
  std::optional<double> seconds = 0.0;
  for (const std::string& source : sources) {
    const FileListEntry* entry = list.FindEntry(source, 1);
    if (!entry) {
      seconds.reset();
      continue;
    }
    sound = sound || !entry->file->info.audio_streams.empty();
    // A merge joins the whole files.
    const std::optional<double> own = SourceSeconds(*entry->file, !merge);
    seconds = seconds && own ? std::optional<double>(*seconds + *own) : std::nullopt;
  }
  // An empty merge list gives no length rather than a length of zero.
  if (sources.empty()) seconds.reset();
  // An audio-extracting preset expects sound alone, even when no source has any.
  const bool sound_alone = job.preset && job.preset->format == OutputFormatCode::kAudio;
  expected.video = !sound_alone;
  expected.audio = sound_alone || sound;
  expected.seconds = seconds;
  return expected;
}

std::string FinishedOutputProblem(const FileList& list, const cl_job& job, bool merge,
                                  const std::vector<std::string>& merge_sources) {
  if (job.target_file.empty()) return "no target";
  std::error_code ec;
  // symlink_status makes a dangling link still count as something at the target; a status error
  // counts as nothing there.
  if (!std::filesystem::exists(std::filesystem::symlink_status(job.target_file, ec))) {
    return "nothing at the target";
  }
  return CheckOutputFile(job.target_file, ExpectedFinishedOutput(list, job, merge, merge_sources));
}

int RemoveLeftPartialOutputs(const std::string& target) {
  // The partial name of an empty tag gives the fixed parts of every other.
  const std::filesystem::path pattern(PartialOutputPath(target, ""));
  const std::string name = pattern.filename().string();
  const std::size_t marker = name.rfind(".partial-");
  if (marker == std::string::npos) return 0;
  // The 9 is the length of ".partial-", so head ends just before the tag and tail is whatever
  // follows it.
  const std::string head = name.substr(0, marker + 9);
  const std::string tail = name.substr(marker + 9);
  const std::string folder = pattern.parent_path().string();
  DIR* dir = opendir(folder.c_str());
  if (!dir) return 0;
  int removed = 0;
  while (const dirent* e = readdir(dir)) {
    const std::string_view entry = e->d_name;
    // The name must be strictly longer than head plus tail, so the tag between them is never
    // empty.
    if (entry.size() <= head.size() + tail.size() || !entry.starts_with(head) ||
        !entry.ends_with(tail)) {
      continue;
    }
    if (!AllTagCharacters(entry.substr(head.size(), entry.size() - head.size() - tail.size()))) {
      continue;
    }
    // unlinkat removes a link itself and refuses a folder.
    if (unlinkat(dirfd(dir), e->d_name, 0) == 0) ++removed;
  }
  closedir(dir);
  return removed;
}

}  // namespace qs
