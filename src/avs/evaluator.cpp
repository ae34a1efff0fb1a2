/*
 * Runs a parsed script one statement at a time. Eval dispatches each expression tree to literals,
 * name lookup, calls and operators. Results go into a map of lower-cased variable names. A clip
 * that is not assigned becomes "last", which Run returns and which Call can put in front of the
 * arguments. Call matches arguments to a function-table signature with Match, refuses clips that
 * have only sound where a picture is needed, hands the slots to the compile step, and checks the
 * bounds of the clip it gets back. Every failure is thrown through Fail and tagged with line_,
 * which statements, operators and calls update before they can fail.
 */
#include "avs/evaluator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "avs/clip_ops.h"
#include "avs/function_table.h"
#include "shared/text.h"

namespace qs::avs {
namespace {

// Every nested operand or argument adds one level of Eval depth. Left-nested operator chains do
// not use up this limit, because EvalBinary walks them in a loop and gives each operand depth + 1.
constexpr int kMaxEvalDepth = 400;
// Texts built by "+" stay within the size of the largest script.
constexpr std::size_t kMaxTextBytes = 16u << 20;

// Every clip a function or a splice yields stays within the bounds that
// keep later frame and sample arithmetic defined.
void CheckClipBounds(const Evaluator& ev, const std::string& function, const Clip& clip) {
  const ClipInfo& info = clip.info;
  // A clip of sound alone (video -1) has no frame size.
  bool sized = clip.video >= 0 || info.width != 0 || info.height != 0;
  if (sized && (info.width < 1 || info.height < 1 || info.width > kMaxFrameSide ||
                info.height > kMaxFrameSide)) {
    ev.Fail(function + ": the frame size " + std::to_string(info.width) + "x" +
            std::to_string(info.height) + " is not between 1x1 and " +
            std::to_string(kMaxFrameSide) + "x" + std::to_string(kMaxFrameSide));
  }
  // Zero frames is accepted; a negative count or one above kMaxFrameCount fails.
  if (info.frame_count < 0 || info.frame_count > kMaxFrameCount) {
    ev.Fail(function + ": the clip would have " + std::to_string(info.frame_count) +
            " frames (at most " + std::to_string(kMaxFrameCount) + ")");
  }
}

// The only widening is integer into a number parameter. A float never fills an integer slot, and
// nothing converts to a string, a bool or a clip.
bool Accepts(ParamType p, ValueType v) {
  switch (p) {
    case ParamType::kClip:
      return v == ValueType::kClip;
    case ParamType::kInt:
      return v == ValueType::kInt;
    case ParamType::kFloat:
      return v == ValueType::kInt || v == ValueType::kFloat;
    case ParamType::kString:
      return v == ValueType::kString;
    case ParamType::kBool:
      return v == ValueType::kBool;
  }
  return false;
}

const char* ParamTypeName(ParamType p) {
  switch (p) {
    case ParamType::kClip:
      return "a clip";
    case ParamType::kInt:
      return "an integer";
    case ParamType::kFloat:
      return "a number";
    case ParamType::kString:
      return "a string";
    case ParamType::kBool:
      return "true or false";
  }
  return "";
}

// One evaluated call argument, kept in source order until Match places it.
struct Argument {
  std::string name;  // empty when positional
  Value value;
};

// Fills the parameter slots of `def` from the arguments; on a mismatch
// returns false with the reason.
bool Match(const FunctionDef& def, const std::vector<Argument>& args,
           std::vector<std::optional<Value>>& slots, std::string& why) {
  // All slots start empty so that missing required parameters and named duplicates can be detected
  // afterwards.
  slots.assign(def.params.size(), std::nullopt);
  std::size_t positional = 0;
  for (const auto& a : args) {
    std::size_t k = 0;
    if (a.name.empty()) {
      // Unnamed arguments take slots 0, 1, 2… in the order they appear, counting only unnamed
      // ones.
      k = positional++;
      if (k >= def.params.size()) {
        why = "too many arguments";
        return false;
      }
    } else {
      // Named arguments match parameter names without regard to ASCII case.
      for (k = 0; k < def.params.size(); ++k) {
        if (EqualsIgnoreAsciiCase(def.params[k].name, a.name)) break;
      }
      if (k == def.params.size()) {
        why = "it has no argument named \"" + a.name + "\"";
        return false;
      }
      if (slots[k]) {
        why = "argument \"" + std::string(def.params[k].name) + "\" is given twice";
        return false;
      }
    }
    if (!Accepts(def.params[k].type, a.value.type)) {
      why = "argument \"" + std::string(def.params[k].name) + "\" must be " +
            ParamTypeName(def.params[k].type) + ", not " + TypeName(a.value.type);
      return false;
    }
    slots[k] = a.value;
  }
  // Optional parameters may stay nullopt; CallArgs then returns the fallback the compile step asks
  // for.
  for (std::size_t k = 0; k < def.params.size(); ++k) {
    if (def.params[k].required && !slots[k]) {
      why = "argument \"" + std::string(def.params[k].name) + "\" is missing";
      return false;
    }
  }
  return true;
}

}  // namespace

// The article is part of the text because these names are spliced into sentences such as "must be
// a clip, not an integer".
const char* TypeName(ValueType type) {
  switch (type) {
    case ValueType::kNone:
      return "nothing";
    case ValueType::kBool:
      return "a boolean";
    case ValueType::kInt:
      return "an integer";
    case ValueType::kFloat:
      return "a number";
    case ValueType::kString:
      return "a string";
    case ValueType::kClip:
      return "a clip";
  }
  return "";
}

// options_ is a reference, so the HostOptions passed here must outlive the evaluator.
Evaluator::Evaluator(const HostOptions& options, std::string script_folder)
    : options_(options), script_folder_(std::move(script_folder)) {}

int Evaluator::AddSource(const SourceInfo& info) {
  sources_.push_back(info);
  // The index is the count before the push, so the first source is 0.
  return static_cast<int>(sources_.size()) - 1;
}

ClipPtr Evaluator::Run(const Script& script) {
  for (const auto& st : script.statements) {
    // line_ is set first so that any failure, cancellation included, names this statement's line.
    line_ = st.line;
    Cancelled();
    Value v = Eval(*st.expr, 0);
    if (!st.assign_to.empty()) {
      // Any type may be assigned. Writing "Last = 3" also replaces last, and then the final check
      // fails.
      variables_[AsciiLower(st.assign_to)] = v;
    } else if (v.type == ValueType::kClip) {
      // An unassigned result that is not a clip, such as a bare 1+2, is computed and dropped.
      variables_["last"] = v;
    }
  }
  // This also fails for an empty script, since last is then never set.
  auto it = variables_.find("last");
  if (it == variables_.end() || it->second.type != ValueType::kClip) {
    Fail("the script returns no clip");
  }
  return it->second.clip;
}

void Evaluator::Cancelled() const {
  // Throws only when a cancel callback is set and it returns true.
  if (options_.cancelled && options_.cancelled()) throw ScriptError(line_, "cancelled");
}

std::string Evaluator::ExistingFile(const std::string& function, const std::string& name) {
  // Rejecting an empty name here also keeps absolute() from reading p[0] of an empty string.
  if (name.empty()) Fail(function + ": no file name given");
  std::string path = name;
  // Scripts written on the other platform may use backslashes; a backslash
  // is also a legal character in a Linux name, so only fall back to the
  // converted name when the literal one does not exist.
  auto exists = [](const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  };
  // Names not starting with '/' are appended to script_folder_, which the constructor expects to
  // end with '/'.
  auto absolute = [&](const std::string& p) { return p[0] == '/' ? p : script_folder_ + p; };
  std::string found = absolute(path);
  // For example, "clips\a.avi" is tried as written first; only if that is missing is "clips/a.avi"
  // tried. A name without backslashes fails straight away.
  if (!exists(found)) {
    std::string converted = path;
    for (char& c : converted) {
      if (c == '\\') c = '/';
    }
    if (converted != path && exists(absolute(converted))) {
      found = absolute(converted);
    } else {
      Fail(function + ": cannot open \"" + name + "\": no such file");
    }
  }
  // The file must also be readable by this process, not just exist as a regular file.
  if (access(found.c_str(), R_OK) != 0) Fail(function + ": cannot read \"" + name + "\"");
  // lexically_normal folds "." and ".." segments without touching the file system.
  return std::filesystem::path(found).lexically_normal().string();
}

std::string Evaluator::NewTempFile(const std::string& suffix) {
  std::string folder = options_.temp_folder.empty() ? "/tmp" : options_.temp_folder;
  if (folder.back() != '/') folder += '/';
  // Each name joins the process id, this object's address modulo 100000 and a counter. On EEXIST
  // the counter moves on and the loop tries again; any other open error fails.
  for (;;) {
    std::string path = folder + "qs_avs_" + std::to_string(getpid()) + "_" +
                       std::to_string(reinterpret_cast<std::uintptr_t>(this) % 100000) + "_" +
                       std::to_string(temp_counter_++) + suffix;
    // Created exclusively so that two hosts never share a file.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // The file is left empty and closed; only its path is kept, and it is returned through
    // temp_files().
    if (fd >= 0) {
      ::close(fd);
      temp_files_.push_back(path);
      return path;
    }
    if (errno != EEXIST) Fail("cannot create a temporary file in \"" + folder + "\"");
  }
}

Value Evaluator::Eval(const Expr& e, int depth) {
  if (depth > kMaxEvalDepth) Fail("expression is nested too deeply");
  switch (e.kind) {
    case Expr::Kind::kInt:
      return Value::Int(e.int_value);
    case Expr::Kind::kFloat:
      return Value::Float(e.float_value);
    case Expr::Kind::kString:
      return Value::String(e.text);
    case Expr::Kind::kBool:
      return Value::Bool(e.bool_value);
    case Expr::Kind::kIdentifier:
      return Lookup(e, depth);
    case Expr::Kind::kCall:
      return Call(e, depth);
    case Expr::Kind::kBinary:
      return EvalBinary(e, depth);
    case Expr::Kind::kUnary: {
      Value v = Eval(*e.args[0], depth + 1);
      // "!" needs a bool. Unary "+" and "-" need a number, and "+" returns the number unchanged.
      if (e.text == "!") {
        if (v.type != ValueType::kBool)
          Fail("\"!\" needs true or false, not " + std::string(TypeName(v.type)));
        return Value::Bool(!v.b);
      }
      if (v.type == ValueType::kInt) return Value::Int(e.text == "-" ? -v.i : v.i);
      if (v.type == ValueType::kFloat) return Value::Float(e.text == "-" ? -v.f : v.f);
      Fail("\"" + e.text + "\" needs a number, not " + TypeName(v.type));
    }
  }
  // Reached only for an expression kind the switch does not handle.
  Fail("unsupported expression");
}

Value Evaluator::EvalBinary(const Expr& e, int depth) {
  // A long chain "a+b+c+..." nests to the left; walk it without recursion.
  std::vector<const Expr*> spine;
  const Expr* node = &e;
  // For example, a+b+c parses as ((a+b)+c). The spine holds the outer node and then the inner one;
  // acc starts from a, and the reversed walk applies +b and then +c.
  while (node->kind == Expr::Kind::kBinary) {
    spine.push_back(node);
    node = node->args[0].get();
  }
  Value acc = Eval(*node, depth + 1);
  for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
    const Expr& op = **it;
    // line_ follows each operator, so an error names that operator's line.
    line_ = op.line;
    Value right = Eval(*op.args[1], depth + 1);
    const std::string& o = op.text;
    // Clip + clip becomes UnalignedSplice and clip ++ clip becomes AlignedSplice. The result is
    // bounds-checked under that function's name, like a call's result.
    if (acc.type == ValueType::kClip && right.type == ValueType::kClip && (o == "+" || o == "++")) {
      acc = Value::OfClip(Splice(*this, acc.clip, right.clip, o == "++"));
      CheckClipBounds(*this, o == "++" ? "AlignedSplice" : "UnalignedSplice", *acc.clip);
    } else if (acc.type == ValueType::kString && right.type == ValueType::kString && o == "+") {
      // Appended in place: a long chain of texts stays linear.
      if (acc.s.size() + right.s.size() > kMaxTextBytes)
        Fail("\"+\" would make a text longer than 16 MiB");
      acc.s += right.s;
    } else if (acc.type == ValueType::kInt && right.type == ValueType::kInt && o != "++") {
      // A zero divisor fails before any division. INT64_MIN / -1 and INT64_MIN % -1 have no
      // representable result and fail as out of range.
      if ((o == "/" || o == "%") && right.i == 0) Fail("division by zero");
      if (o == "+")
        acc.i = static_cast<std::int64_t>(static_cast<std::uint64_t>(acc.i) +
                                          static_cast<std::uint64_t>(right.i));
      else if (o == "-")
        acc.i = static_cast<std::int64_t>(static_cast<std::uint64_t>(acc.i) -
                                          static_cast<std::uint64_t>(right.i));
      else if (o == "*")
        acc.i = static_cast<std::int64_t>(static_cast<std::uint64_t>(acc.i) *
                                          static_cast<std::uint64_t>(right.i));
      else if (acc.i == INT64_MIN && right.i == -1)
        Fail("number out of range");
      else if (o == "/")
        acc.i /= right.i;
      else
        acc.i %= right.i;
    } else if ((acc.type == ValueType::kInt || acc.type == ValueType::kFloat) &&
               (right.type == ValueType::kInt || right.type == ValueType::kFloat) && o != "++" &&
               o != "%") {
      // Any float operand moves the work to double, so 7/2 gives 3 while 7.0/2 gives 3.5. "%" is
      // refused for floats.
      double a = acc.AsFloat(), b = right.AsFloat();
      if (o == "/" && b == 0) Fail("division by zero");
      acc = Value::Float(o == "+" ? a + b : o == "-" ? a - b : o == "*" ? a * b : a / b);
    } else {
      Fail(std::string("\"") + o + "\" cannot combine " + TypeName(acc.type) + " and " +
           TypeName(right.type));
    }
  }
  return acc;
}

Value Evaluator::Lookup(const Expr& e, int depth) {
  // Variables shadow functions of the same name, and both lookups ignore case.
  auto it = variables_.find(AsciiLower(e.text));
  if (it != variables_.end()) return it->second;
  // The synthetic call has no arguments, so Call may supply last as the first clip parameter.
  if (FindFunction(e.text)) {
    // A bare function name is a call without arguments ("ConvertToRGB").
    Expr call;
    call.kind = Expr::Kind::kCall;
    call.line = e.line;
    call.text = e.text;
    return Call(call, depth);
  }
  if (EqualsIgnoreAsciiCase(e.text, "last")) Fail("there is no clip yet (\"last\" is not set)");
  Fail("unknown name \"" + e.text + "\"");
}

// Clips of sound alone pass the functions that only change the pixel type
// (the script builder converts every source), cut or join; everything else
// needs a picture.
void Evaluator::RefuseClipsWithoutVideo(const FunctionDef& def,
                                        const std::vector<std::optional<Value>>& slots) {
  // Function names exempt from the video check, compared without regard to case.
  static const char* const kSoundOnlyFunctions[] = {
      "ConvertToYUY2",  "ConvertToYV12", "ConvertToRGB",    "ConvertToRGB24",
      "ConvertToRGB32", "Trim",          "UnalignedSplice", "AlignedSplice"};
  for (const char* name : kSoundOnlyFunctions)
    if (EqualsIgnoreAsciiCase(def.name, name)) return;
  // Any clip argument whose video index is below 0 fails, and the message names its sound_source.
  for (const auto& slot : slots) {
    if (slot && slot->type == ValueType::kClip && slot->clip && slot->clip->video < 0)
      Fail(std::string(def.name) + ": \"" + slot->clip->sound_source +
           "\" has no video, only sound: convert it with an audio preset");
  }
}

Value Evaluator::Call(const Expr& e, int depth) {
  std::vector<Argument> args;
  // Arguments are evaluated left to right before the function is looked up, so an unknown function
  // still runs its argument expressions first.
  for (std::size_t k = 0; k < e.args.size(); ++k) {
    args.push_back({e.arg_names[k], Eval(*e.args[k], depth + 1)});
  }
  // Evaluating the arguments may have moved line_ to inner lines; it is reset to the call's own
  // line.
  line_ = e.line;
  const FunctionDef* def = FindFunction(e.text);
  if (!def) Fail("there is no function named \"" + e.text + "\"");
  // A plug-in function counts as unknown until LoadPlugin has added its file name to plugins_.
  if (def->plugin[0] != '\0' && !plugins_.count(def->plugin)) {
    Fail("there is no function named \"" + e.text + "\" (its plug-in \"" + def->plugin +
         "\" is not loaded)");
  }
  std::vector<std::optional<Value>> slots;
  std::string why;
  bool matched = Match(*def, args, slots, why);
  // As written, then with `last` in front when the function takes a clip first.
  if (!matched && !e.is_method && !def->params.empty() && def->params[0].type == ParamType::kClip) {
    auto last = variables_.find("last");
    bool has_last = last != variables_.end() && last->second.type == ValueType::kClip;
    bool first_is_clip =
        !args.empty() && args[0].name.empty() && args[0].value.type == ValueType::kClip;
    if (has_last) {
      std::vector<Argument> with_last = args;
      with_last.insert(with_last.begin(), Argument{"", last->second});
      std::string why2;
      if (Match(*def, with_last, slots, why2)) {
        matched = true;
      } else if (!first_is_clip) {
        why = why2;
      }
    } else if (!first_is_clip) {
      why = "there is no clip to work on (\"last\" is not set)";
    }
  }
  if (!matched) Fail(std::string(def->name) + ": " + why);
  RefuseClipsWithoutVideo(*def, slots);
  // Cancellation is checked again right before the compile step, which may run FFmpeg.
  Cancelled();
  Value result = def->compile(*this, CallArgs(def->name, std::move(slots)));
  if (result.type == ValueType::kClip) CheckClipBounds(*this, def->name, *result.clip);
  return result;
}

}  // namespace qs::avs
