// The one table of script functions: name, the plug-in whose LoadPlugin
// makes it available (empty for built-in functions), the argument
// signature, and the step that compiles a call into graph nodes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "avs/value.h"

namespace qs::avs {

class Evaluator;

enum class ParamType { kClip, kInt, kFloat, kString, kBool };

struct Param {
  const char* name;
  ParamType type;
  bool required;
};

// The matched arguments of one call, one slot per parameter.
class CallArgs {
 public:
  CallArgs(const char* function, std::vector<std::optional<Value>> values)
      : function_(function), values_(std::move(values)) {}
  const char* function() const { return function_; }
  bool Has(std::size_t k) const { return k < values_.size() && values_[k].has_value(); }
  const ClipPtr& Clip(std::size_t k) const { return values_.at(k)->clip; }
  std::int64_t Int(std::size_t k, std::int64_t fallback = 0) const {
    return Has(k) ? values_[k]->i : fallback;
  }
  double Float(std::size_t k, double fallback = 0) const {
    return Has(k) ? values_[k]->AsFloat() : fallback;
  }
  std::string String(std::size_t k, const std::string& fallback = "") const {
    return Has(k) ? values_[k]->s : fallback;
  }
  bool Bool(std::size_t k, bool fallback = false) const {
    return Has(k) ? values_[k]->b : fallback;
  }

 private:
  const char* function_;
  std::vector<std::optional<Value>> values_;
};

using CompileStep = Value (*)(Evaluator& ev, const CallArgs& args);

struct FunctionDef {
  const char* name;
  const char* plugin;  // lower-case plug-in file name, "" when built in
  std::vector<Param> params;
  CompileStep compile;
};

const std::vector<FunctionDef>& FunctionTable();
// Case-insensitive lookup; nullptr when there is no such function.
const FunctionDef* FindFunction(const std::string& name);

// The seven plug-in file names a LoadPlugin may name (lower case).
bool IsKnownPlugin(const std::string& lower_file_name);

}  // namespace qs::avs
