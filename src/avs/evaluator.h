// Evaluates a parsed script: variables, the implicit `last`, calls looked
// up in the function table, clip splicing. Functions add nodes to the
// graph; pre-passes (reverse, auto-crop, subtitle conversion) run the
// system FFmpeg as they are met, so the evaluation of one script is also
// the compilation.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "avs/ast.h"
#include "avs/graph.h"
#include "avs/script_error.h"
#include "avs/script_host.h"
#include "avs/source_probe.h"
#include "avs/value.h"

namespace qs::avs {

struct FunctionDef;

class Evaluator {
 public:
  // `script_folder` resolves relative paths in the script (with a trailing '/').
  Evaluator(const HostOptions& options, std::string script_folder);

  // Runs every statement; returns the script's clip (`last`).
  ClipPtr Run(const Script& script);

  // --- services for the functions ---
  Graph& graph() { return graph_; }
  const HostOptions& options() const { return options_; }
  int line() const { return line_; }
  [[noreturn]] void Fail(const std::string& message) const { throw ScriptError(line_, message); }
  // An absolute path for a file named in the script (relative names from
  // the script's folder); fails, naming `function`, when it is not a
  // readable regular file.
  std::string ExistingFile(const std::string& function, const std::string& name);
  // A fresh path in the temp folder ending with `suffix`, recorded for removal.
  std::string NewTempFile(const std::string& suffix);
  // Records a file a pre-pass made under its own name, for removal.
  void AdoptTempFile(const std::string& path) { temp_files_.push_back(path); }
  const std::vector<std::string>& temp_files() const { return temp_files_; }
  void LoadPlugin(const std::string& plugin) { plugins_.insert(plugin); }
  // A source file the script opened, with what was read of it; its index
  // names it in clips' time lines.
  int AddSource(const SourceInfo& info);
  const std::vector<SourceInfo>& sources() const { return sources_; }
  void Cancelled() const;  // fails with "cancelled" when the caller asked to stop

 private:
  Value Eval(const Expr& e, int depth);
  Value EvalBinary(const Expr& e, int depth);
  Value Call(const Expr& e, int depth);
  void RefuseClipsWithoutVideo(const FunctionDef& def,
                               const std::vector<std::optional<Value>>& slots);
  Value Lookup(const Expr& e, int depth);

  const HostOptions& options_;
  std::string script_folder_;
  Graph graph_;
  std::map<std::string, Value> variables_;  // lower-case names; "last" among them
  std::set<std::string> plugins_;           // lower-case plug-in file names
  std::vector<std::string> temp_files_;
  std::vector<SourceInfo> sources_;
  int line_ = 0;
  int temp_counter_ = 0;
};

}  // namespace qs::avs
