#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli/cli_commands.h"
#include "filelist/settings_files.h"

namespace qs::cli {

int RunListPresets(CliContext& context) {
  for (const PresetPtr& preset : context.settings.presets) context.out << preset->name << '\n';
  return kExitOk;
}

void ApplyFileArguments(const std::vector<std::string>& files, Settings& settings) {
  // The saved list is restored and the FILE arguments added the way the
  // program makes every entry, so duplicates go the same way. Only paths and
  // check marks are written, so the list needs no analyser here.
  FileList list;
  AddSettingsFilesToList(settings.files, list);
  std::vector<std::string> paths;
  for (const std::string& file : files) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    paths.push_back(ec ? file : absolute.lexically_normal().string());
  }
  list.AddFilesToList(paths, EntryState::kReady, true);
  settings.files = SettingsFilesFromList(list);
}

int RunWriteSettings(CliContext& context) {
  ApplyFileArguments(context.options.files, context.settings);
  std::string error;
  if (!SaveSettings(*context.options.write_settings_path, context.settings, &error)) {
    PrintError(context,
               "cannot write settings to " + *context.options.write_settings_path + ": " + error);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qs::cli
