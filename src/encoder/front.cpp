#include "encoder/front.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "avs/script_host.h"
#include "encoder/amr_encoder.h"
#include "encoder/ffmpeg_arguments.h"
#include "encoder/helper_io.h"
#include "encoder/legacy_command_line.h"
#include "encoder/source_reader.h"
#include "encoder/termination.h"
#include "mediainfo/output_check_request.h"
#include "shared/atomic_file.h"
#include "shared/partial_output.h"
#include "shared/private_folder.h"
#include "shared/program_environment.h"

namespace qs::encoder {
namespace {

namespace fs = std::filesystem;

int Fail(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  return 1;
}

// The partial file of one run (see shared/partial_output.h), named after this
// process so that the engine can remove it should the front be killed.
// Removed on destruction unless committed.
class PartialOutput {
 public:
  explicit PartialOutput(std::string target)
      : target_(std::move(target)), path_(PartialOutputPath(target_, std::to_string(getpid()))) {
    DiscardPartialOutput(path_);  // left by a killed process that had this id
    // Left by fronts killed together with the program that started them.
    RemoveAbandonedPartialOutputs(target_);
  }
  ~PartialOutput() {
    if (!committed_) DiscardPartialOutput(path_);
  }
  const std::string& path() const { return path_; }
  std::string tag() const { return std::to_string(getpid()); }
  // Checks the file and renames it over the target; a refused file is gone.
  bool Finish(const OutputFileCheck& check, std::string& error) {
    committed_ = true;
    return FinishPartialOutput(path_, target_, check, nullptr, error);
  }
  // The converter checks and commits the file (or removes it) from here on.
  void HandOver() { committed_ = true; }

 private:
  std::string target_;
  std::string path_;
  bool committed_ = false;
};

// The encoding run, with the AMR encoder fed from its output when asked.
// The output check's libraries load while FFmpeg encodes (`preload`), unless
// the check is handed over (null).
int Encode(const FfmpegRun& run, SourceReaderPreload* preload) {
  std::string error;
  process::Process encode;
  process::LaunchOptions options;
  options.argv = run.encode_args;
  options.extra_environment = run.encode_environment;
  options.output = run.pcm_on_stdout ? process::Output::kPipe : process::Output::kInherit;
  options.error_output = process::ErrorOutput::kInherit;  // FFmpeg's progress passes through
  if (!StartChild(encode, options, error)) return Fail(error);
  if (preload) preload->Start();
  if (!run.pcm_on_stdout) return WaitChild(encode);

  AmrFileWriter amr;
  bool amr_ok = amr.Open(run.amr_file, run.amr, error);
  if (!amr_ok) encode.Terminate(kChildGrace);
  std::string chunk;
  process::Stream from;
  for (;;) {
    const process::ReadResult r = encode.Read(chunk, from, 65536, std::chrono::milliseconds(100));
    if (r == process::ReadResult::kEnd) break;
    if (TerminationSignal() != 0) encode.Terminate(kChildGrace);
    if (r != process::ReadResult::kData || !amr_ok) continue;  // after a failure: drained, not kept
    amr_ok = amr.Write(chunk.data(), chunk.size(), error);
    if (!amr_ok) encode.Terminate(kChildGrace);
  }
  const int status = WaitChild(encode);
  if (!amr_ok) return Fail(error);
  if (status != 0) return status;
  if (!amr.Finish(error)) return Fail(error);
  if (run.mux_args.empty()) return 0;

  process::Process mux;
  if (preload) preload->Wait();
  options.argv = run.mux_args;
  options.output = process::Output::kInherit;
  if (!StartChild(mux, options, error)) return Fail(error);
  return WaitChild(mux);
}

// The command line, with the target made absolute.
bool ReadCommand(const std::vector<std::string>& args, LegacyCommand& command, std::string& error) {
  if (!ParseLegacyCommandLine(args, command, error)) return false;
  std::error_code ec;
  const fs::path target = fs::absolute(fs::path(command.target_path), ec);
  if (ec) {
    error = "Invalid output file name \"" + command.target_path + "\"";
    return false;
  }
  command.target_path = target.string();
  return true;
}

// Compiles the script into `plan`, pre-passes into `temp_folder`. Polled
// about ten times a second while the script is compiled, also during long
// pre-passes (Reverse, AutoCrop): a line each half second shows the user's
// log that the front is alive, and the engine's stall watchdog
// (engine/progress_signs.h) whether its pre-passes still move. A
// termination signal stops it.
bool CompileSource(const std::string& script_path, const std::string& temp_folder,
                   avs::FfmpegPlan& plan, std::string& error) {
  avs::HostOptions host;
  host.ffmpeg_path = SystemFfmpegPath();
  host.temp_folder = temp_folder;
  const auto compile_began = std::chrono::steady_clock::now();
  long long halves_shown = 0;
  HelperIo helpers;
  host.cancelled = [&] {
    const long long halves = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - compile_began)
                                 .count() /
                             500;
    if (halves > halves_shown) {
      halves_shown = halves;
      // On standard output, which the engine reads with the errors; standard
      // error keeps to the one line of a failure.
      std::printf("Preparing the source: %.1f s, %lld bytes read or written\n",
                  static_cast<double>(halves) / 2, static_cast<long long>(helpers.BytesMoved()));
      std::fflush(stdout);
    }
    return TerminationSignal() != 0;
  };
  return avs::CompileScript(script_path, host, plan, error);
}

// The files the encoding run reads: the graph and the sources' metadata.
bool WriteRunFiles(const RunSetup& setup, const FfmpegRun& run, std::string& error) {
  if (!WriteRunFile(setup.graph_file, run.filter_graph, &error)) {
    error = "Cannot write the filter graph: " + error;
    return false;
  }
  if (!run.metadata_text.empty() && !WriteRunFile(setup.metadata_file, run.metadata_text, &error)) {
    error = "Cannot write the sources' metadata: " + error;
    return false;
  }
  return true;
}

// Encodes into the partial file, then commits it over the target once it
// passes the output check, or hands the check over to the converter.
int EncodeAndFinish(const FfmpegRun& run, PartialOutput& partial) {
  // A converter that has the FFmpeg libraries loaded makes the check itself
  // when it asks to: then this process never loads them for a noted source.
  const std::string& handover = ProgramEnvironment::Current().output_check_request;
  int status;
  {
    SourceReaderPreload preload;
    status = Encode(run, handover.empty() ? &preload : nullptr);
  }
  if (status != 0 || TerminationSignal() != 0) return status;
  std::string error;
  if (!handover.empty()) {
    if (!WriteRunFile(handover, OutputCheckRequestText({partial.tag(), run.expected}), &error)) {
      return Fail("Cannot hand the output check over: " + error);
    }
    partial.HandOver();
    return 0;
  }
  // FFmpeg's status 0 is not enough: a short or streamless output must not
  // replace the target nor be reported as done.
  const auto check = [&](const std::string& path) { return CheckOutput(path, run.expected); };
  if (!partial.Finish(check, error)) return Fail(error);
  return 0;
}

// `temp` is the run's private folder for the graph, pre-pass results and
// AMR intermediates, and takes any temporary file the script host made
// elsewhere.
int RunInFolder(const std::vector<std::string>& args, PrivateFolder& temp) {
  LegacyCommand command;
  std::string error;
  if (!ReadCommand(args, command, error)) return Fail(error);
  // What fronts killed outright (the out-of-memory killer, say) left.
  PrivateFolder::RemoveAbandoned(ProgramEnvironment::Current().temp_folder, "qova-encoder");
  if (!temp.Create(ProgramEnvironment::Current().temp_folder, "qova-encoder", error)) {
    return Fail(error);
  }
  avs::FfmpegPlan plan;
  const bool compiled = CompileSource(command.script_path, temp.path(), plan, error);
  temp.Adopt(plan.temp_files);
  if (TerminationSignal() != 0) return 1;
  if (!compiled) return Fail(error);

  // FFmpeg writes a partial file beside the target; only a run that
  // succeeded replaces the target with it, so a failed or stopped run never
  // leaves a broken file under the final name nor destroys an earlier one.
  PartialOutput partial(command.target_path);
  RunSetup setup;
  setup.ffmpeg_path = SystemFfmpegPath();
  setup.graph_file = temp.path() + "/graph.txt";
  setup.metadata_file = temp.path() + "/metadata.txt";
  setup.temp_folder = temp.path();
  setup.output_path = partial.path();
  FfmpegRun run;
  if (!BuildFfmpegRun(command, plan, setup, run, error)) return Fail(error);
  if (!WriteRunFiles(setup, run, error)) return Fail(error);
  for (const auto& note : run.notes) std::fprintf(stderr, "%s\n", note.c_str());
  std::fflush(stderr);
  return EncodeAndFinish(run, partial);
}

}  // namespace

int RunEncoderFront(const std::vector<std::string>& args) {
  InstallTerminationHandlers();
  int status;
  {
    PrivateFolder temp;
    status = RunInFolder(args, temp);
  }
  if (const int signal_number = TerminationSignal(); signal_number != 0) {
    RaiseTerminationSignal(signal_number);
  }
  return status;
}

}  // namespace qs::encoder
