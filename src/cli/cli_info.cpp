// --info FILE...: the information tree of each file, as the panel under the
// file list shows it, one node per line.
#include <filesystem>
#include <ostream>

#include "cli/cli_commands.h"
#include "mediainfo/analyse.h"
#include "mediainfo/info_tree.h"

namespace qs::cli {

int RunInfo(CliContext& context) {
  // FFmpeg's own complaints about damaged files would mix with the output.
  QuietMediaLibraryLog();
  bool first = true;
  int status = kExitOk;
  for (const std::string& file : context.options.files) {
    if (!first) context.out << '\n';
    first = false;
    // A file that is not there shows no tree; one that cannot be analysed
    // shows the empty record's tree, as the panel does. Either way the
    // reason goes to the error stream and the run fails.
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
      PrintError(context, file + ": file not found");
      status = kExitFailure;
      continue;
    }
    FfmpegMediaProbe probe;
    if (!probe.Open(file)) {
      PrintError(context, file + ": cannot be analysed (no media file FFmpeg can read)");
      status = kExitFailure;
    }
    context.out << RenderInfoTree(BuildInfoTree(AnalyseMediaFile(file, probe)));
  }
  context.out.flush();
  return status;
}

}  // namespace qs::cli
