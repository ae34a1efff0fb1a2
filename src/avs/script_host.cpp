/*
 * Turns script text into an FfmpegPlan. Compile parses the text, evaluates it against a folder
 * used for relative paths, materializes the result clip, and has the evaluator's graph emit only
 * what the vout and aout outputs need. CompileScript reads the file, capped at kMaxScriptBytes,
 * and uses the file's folder, while CompileScriptText uses the working directory. On an exception
 * Compile flattens the message to one line and deletes the evaluator's temp files; on success
 * those files pass to the caller in plan.temp_files. BuildFfmpegArgs lays a plan out as FFmpeg
 * arguments.
 */
#include "avs/script_host.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "avs/clip_ops.h"
#include "avs/evaluator.h"
#include "avs/parser.h"
#include "shared/atomic_file.h"

namespace qs::avs {
namespace {

// 16 MiB.
constexpr std::size_t kMaxScriptBytes = 16u << 20;

std::string BaseName(const std::string& path) {
  auto slash = path.rfind('/');
  // Only '/' separates folders here.
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Folder(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  // When the absolute path cannot be formed, paths are taken relative to "./". The result always
  // ends in '/', e.g. "ds.avs" run from /home/u gives "/home/u/".
  if (ec) return "./";
  std::string folder = p.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool Compile(const std::string& text, const std::string& name, const std::string& folder,
             const HostOptions& options, FfmpegPlan& plan, std::string& error) {
  // Reset first, so a failed compile leaves an empty plan.
  plan = FfmpegPlan();
  // Declared outside the try so the code after the handlers can still reach its temp files.
  Evaluator ev(options, folder);
  try {
    Script script = ParseScript(text);
    ClipPtr clip = ev.Run(script);
    // A still picture as the script's result is repeated for every frame.
    ClipPtr out = MaterializeFrames(ev, clip);
    // A clip of sound alone (from a sound file) has no video output.
    std::vector<std::pair<int, std::string>> outputs;
    if (out->video >= 0) outputs.push_back({out->video, "vout"});
    if (out->audio >= 0) outputs.push_back({out->audio, "aout"});
    Graph::Emitted emitted = ev.graph().Emit(outputs);
    plan.input_args = std::move(emitted.input_args);
    plan.filter_graph = std::move(emitted.graph);
    plan.video_pad = out->video >= 0 ? "[vout]" : "";
    plan.audio_pad = out->audio >= 0 ? "[aout]" : "";
    plan.clip = out->info;
    plan.clip.has_audio = out->audio >= 0;
    plan.metadata = MetadataOf(*out, ev.sources());
    plan.temp_files = ev.temp_files();
    return true;
  } catch (const ScriptError& e) {
    error = name + (e.line() > 0 ? ", line " + std::to_string(e.line()) : std::string()) + ": " +
            e.what();
  } catch (const std::exception& e) {
    error = name + ": " + e.what();
  }
  // Names and texts quoted from the script may hold line breaks; the message
  // stays one line, as callers show its last line.
  for (char& c : error) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  for (const auto& f : ev.temp_files()) std::remove(f.c_str());
  return false;
}

}  // namespace

bool CompileScript(const std::string& script_path, const HostOptions& options, FfmpegPlan& plan,
                   std::string& error) {
  std::string text;
  std::string name = BaseName(script_path);
  std::string why;
  if (!ReadWholeFile(script_path, text, kMaxScriptBytes, &why)) {
    plan = FfmpegPlan();
    error = name + ": cannot read the script: " + why;
    return false;
  }
  return Compile(text, name, Folder(script_path), options, plan, error);
}

bool CompileScriptText(const std::string& text, const std::string& name, const HostOptions& options,
                       FfmpegPlan& plan, std::string& error) {
  char cwd[4096];
  // If getcwd fails, the folder falls back to "./".
  std::string folder = getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" : "./";
  return Compile(text, name, folder, options, plan, error);
}

std::vector<std::string> BuildFfmpegArgs(const FfmpegPlan& plan,
                                         const std::vector<std::string>& output_args,
                                         const std::string& target) {
  // Inputs come first because each input's options must come before its "-i".
  std::vector<std::string> args = plan.input_args;
  args.push_back("-filter_complex");
  args.push_back(plan.filter_graph);
  if (!plan.video_pad.empty()) {
    args.push_back("-map");
    args.push_back(plan.video_pad);
  }
  if (!plan.audio_pad.empty()) {
    args.push_back("-map");
    args.push_back(plan.audio_pad);
  }
  args.insert(args.end(), output_args.begin(), output_args.end());
  args.push_back(target);
  return args;
}

}  // namespace qs::avs
