#include "engine/target_name.h"

#include "shared/same_file.h"

namespace qs {
namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  std::string result;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(from, start)) != std::string::npos;
       start = at + from.size()) {
    result.append(text, start, at - start);
    result += to;
  }
  result.append(text, start, std::string::npos);
  return result;
}

std::string_view FileNamePart(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string AppendNewSuffix(std::string_view path, std::string_view extension) {
  const std::size_t name_start = path.size() - FileNamePart(path).size();
  const std::size_t dot = path.rfind('.');
  std::string result(path);
  if (dot != std::string_view::npos && dot >= name_start) result.resize(dot);
  result += "_new.";
  result += extension;
  return result;
}

std::string ResolveOutputFolder(std::string_view folder, std::string_view base_folder) {
  if (folder.empty() || folder.front() == '/') return std::string(folder);
  const std::string base = NormalPath(base_folder.empty() ? std::string_view(".") : base_folder);
  return NormalPath(base + "/" + std::string(folder));
}

std::string MakeTargetFileName(std::string_view source_file, const cl_Conv_Preset& preset,
                               const TargetFolderChoice& folder) {
  std::string base;
  if (folder.same_folder) {
    base = std::string(source_file);
  } else {
    base = folder.output_dir + "/" + std::string(FileNamePart(source_file));
    // Two passes, as the rule has always been: "////" becomes "/".
    base = ReplaceAll(ReplaceAll(std::move(base), "//", "/"), "//", "/");
  }
  // The final extension is the format's own, or the one its codec asks for;
  // replacing the extension after "_new." is the same as appending it.
  return AppendNewSuffix(base, TargetExtension(preset));
}

}  // namespace qs
