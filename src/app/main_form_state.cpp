// What the user set that settings.xml has no place for, kept in files of
// their own beside it so that its form stays as it is: the listed files'
// modifications (modifications.txt) and the window's size and place
// (window.ini). Both are read once while the window is created and written
// whenever the settings are.
#include <QActionGroup>
#include <QByteArray>
#include <QMenu>
#include <QSettings>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "app/main_form.h"
#include "app/path_text.h"
#include "filters/file.h"
#include "filters/modification_store.h"
#include "shared/atomic_file.h"

namespace qs {
namespace {

constexpr std::size_t kMaxModificationsBytes = 64u << 20;
constexpr const char* kGeometryKey = "window/geometry";
constexpr const char* kSimultaneousKey = "conversions/simultaneous";
constexpr int kSimultaneousRetryMs = 200;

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
  state.setValue(kSimultaneousKey, simultaneous_conversions_);
  state.sync();
}

int MaxSimultaneousConversions() {
  return std::max(1, QThread::idealThreadCount());
}

void TMainForm::ReadSimultaneousConversions() {
  QSettings state(WindowStatePath(), QSettings::IniFormat);
  bool number = false;
  const int kept = state.value(kSimultaneousKey).toInt(&number);
  if (number) services_.engine.parallel_jobs = kept;
  simultaneous_conversions_ =
      std::clamp(services_.engine.parallel_jobs, 1, MaxSimultaneousConversions());
  services_.engine.parallel_jobs = simultaneous_conversions_;
}

void TMainForm::CreateSimultaneousMenu() {
  QMenu* menu = mnSettings_->addMenu("Simultaneous conversions");
  menu->setObjectName("mnSimultaneous");
  menu->menuAction()->setObjectName("mnSimultaneousItem");
  auto* group = new QActionGroup(menu);
  group->setExclusive(true);
  for (int count = 1; count <= MaxSimultaneousConversions(); ++count) {
    QAction* item = menu->addAction(QString::number(count));
    item->setObjectName(QString("Simultaneous%1").arg(count));
    item->setCheckable(true);
    item->setChecked(count == simultaneous_conversions_);
    group->addAction(item);
    connect(item, &QAction::triggered, this, [this, count] {
      simultaneous_conversions_ = count;
      ApplySimultaneousConversions();
    });
  }
}

void TMainForm::ApplySimultaneousConversions() {
  // While jobs run the engine keeps its slots; the choice takes effect
  // when the queue is idle again.
  if (engine_->parallel_jobs() == simultaneous_conversions_) return;
  // A stopped job may still be ending when the queue shows idle.
  if (!engine_->SetParallelJobs(simultaneous_conversions_) && !converting())
    QTimer::singleShot(kSimultaneousRetryMs, this, &TMainForm::ApplySimultaneousConversions);
}

}  // namespace qs
