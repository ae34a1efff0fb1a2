// What the user set that settings.xml has no place for, kept in files of
// their own beside it so that its form stays as it is: the listed files'
// modifications (modifications.txt) and the window's size and place
// (window.ini). Both are read once while the window is created and written
// whenever the settings are.
#include <QByteArray>
#include <QSettings>

#include "app/main_form.h"
#include "app/path_text.h"
#include "filters/file.h"
#include "filters/modification_store.h"
#include "shared/atomic_file.h"

namespace qs {
namespace {

constexpr std::size_t kMaxModificationsBytes = 64u << 20;
constexpr const char* kGeometryKey = "window/geometry";

}  // namespace

std::string TMainForm::ModificationsPath() const {
  return ModificationsPathBeside(services_.settings_path);
}

QString TMainForm::WindowStatePath() const {
  const std::string& settings = services_.settings_path;
  const std::size_t slash = settings.rfind('/');
  return PathToQString((slash == std::string::npos ? "" : settings.substr(0, slash + 1)) +
                       "window.ini");
}

void TMainForm::RestoreModifications() {
  std::string text;
  if (!ReadWholeFile(ModificationsPath(), text, kMaxModificationsBytes)) return;
  // Files no longer listed are dropped; a listed file that already carries
  // modifications keeps them.
  for (const FileModifications& kept : ReadModificationsText(text)) {
    const FileListEntry* entry = list_.FindEntry(kept.file_name, 1);
    if (!entry || !entry->file->filters.empty()) continue;
    for (const cl_Filter& filter : kept.filters) {
      auto member = std::make_unique<cl_Filter>(filter);
      member->is_new = 0;
      AppendFilter(*entry->file, std::move(member));
    }
  }
}

bool TMainForm::SaveModifications() const {
  std::vector<FileModifications> files;
  for (std::size_t row = 0; row < list_.size(); ++row) {
    const FileListEntry& entry = list_.At(row);
    if (entry.file->filters.empty()) continue;
    FileModifications kept{entry.source, {}};
    for (const auto& filter : entry.file->filters) kept.filters.push_back(*filter);
    files.push_back(std::move(kept));
  }
  std::string existing;
  // Nothing to keep and nothing kept before: no file is made.
  if (files.empty() && !ReadWholeFile(ModificationsPath(), existing, kMaxModificationsBytes))
    return true;
  return WriteFileAtomically(ModificationsPath(), WriteModificationsText(files));
}

void TMainForm::RestoreWindowPlace() {
  QSettings state(WindowStatePath(), QSettings::IniFormat);
  const QByteArray geometry = state.value(kGeometryKey).toByteArray();
  if (!geometry.isEmpty()) restoreGeometry(geometry);
}

void TMainForm::SaveWindowState() const {
  QSettings state(WindowStatePath(), QSettings::IniFormat);
  state.setValue(kGeometryKey, saveGeometry());
  state.sync();
}

}  // namespace qs
