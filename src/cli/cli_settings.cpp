#include <filesystem>
#include <ostream>
#include <system_error>

#include "cli/cli_commands.h"

namespace qs::cli {

int RunListPresets(CliContext& context) {
  for (const PresetPtr& preset : context.settings.presets) context.out << preset->name << '\n';
  return kExitOk;
}

void ApplyFileArguments(const std::vector<std::string>& files, Settings& settings) {
  for (const std::string& file : files) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    std::string path = ec ? file : absolute.lexically_normal().string();
    bool listed = false;
    for (const SettingsFileEntry& entry : settings.files)
      if (entry.path == path) listed = true;
    if (!listed) settings.files.push_back({path, true});
  }
}

int RunWriteSettings(CliContext& context) {
  ApplyFileArguments(context.options.files, context.settings);
  std::string error;
  if (!SaveSettings(*context.options.write_settings_path, context.settings, &error)) {
    PrintError(context, "cannot write settings to " + *context.options.write_settings_path +
                            ": " + error);
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace qs::cli
