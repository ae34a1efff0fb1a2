// settings.xml and the controls it fills: the presets and their box, the
// saved list, the output controls, the dialogs' folders. The file is read
// once while the window is created and written every 60 seconds after the
// first show and when the window is destroyed.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "app/main_form.h"
#include "app/path_text.h"
#include "app/preset_editor.h"
#include "app/preview_area.h"
#include "filelist/settings_files.h"
#include "reencoder/wmv_profile_scan.h"

namespace qs {
namespace {

QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

void TMainForm::ReadSettingsFile() {
  Settings settings;
  // A missing or unreadable file leaves everything at its defaults. One
  // that is there but could not be read whole is kept from the saves, which
  // would write the defaults or the part read over what it holds; the user
  // is told once the window is up.
  settings_kept_reason_ = LoadSettingsFile(services_.settings_path, settings).keep_reason;
  if (!settings_kept_reason_.empty()) {
    QTimer::singleShot(0, this, [this] {
      auto* box = new QMessageBox(
          QMessageBox::Warning, kProgramName,
          "The settings file could not be read, so it is left as it is: the settings of "
          "this session will not be saved.",
          QMessageBox::Ok, this);
      box->setObjectName("msgSettingsKept");
      box->setInformativeText(ToQString(settings_kept_reason_));
      box->setAttribute(Qt::WA_DeleteOnClose);
      box->show();
    });
  }
  for (const PresetPtr& preset : settings.presets) presets_.Append(preset);
  AddSettingsFilesToList(settings.files, list_);

  options_ = settings.options;
  last_used_preset_ = options_.preset;
  cbSameFolder_->setChecked(options_.same_folder);
  cbMerge_->setChecked(options_.merge);
  edOutputDir_->setText(PathToQString(options_.output_dir));
  dialog_folders_ =
      DialogFolders(PathToQString(services_.program_folder),
                    {{FileDialogKind::kOpenFiles, PathToQString(options_.open_file_dialog)},
                     {FileDialogKind::kOpenList, PathToQString(options_.open_list_dialog)},
                     {FileDialogKind::kSaveList, PathToQString(options_.save_list_dialog)},
                     {FileDialogKind::kSelectFolder, PathToQString(options_.select_dir_dialog)}});
  QueueOptionsChanged();
}

void TMainForm::FillPresetBox() {
  // Sorted by name, as a user looks for a name; equal names keep their
  // list order.
  std::vector<QString> names;
  for (const PresetPtr& preset : presets_) names.push_back(ToQString(preset->name));
  std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
  });
  cbJobConvPresets_->clear();
  for (const QString& name : names) cbJobConvPresets_->addItem(name);
  cbJobConvPresets_->setCurrentIndex(-1);
}

void TMainForm::cbJobConvPresetsChange() {
  if (cbJobConvPresets_->currentIndex() < 0) return;
  current_preset_ = FindPresetByName(presets_, cbJobConvPresets_->currentText().toStdString());
}

void TMainForm::CreatePresetEditor() {
  PresetEditorServices editor;
  editor.presets = &presets_;
  editor.current_preset = [this] { return current_preset_; };
  editor.set_current_preset = [this](PresetPtr preset) { current_preset_ = std::move(preset); };
  editor.main_combo = cbJobConvPresets_;
  editor.catalog = services_.catalog.get();
  editor.wmv_profiles = reencoder::ScanWmvProfiles(services_.program_folder + "wmv_profiles");
  editor.save_settings = [this] { return SaveSettingsNow(); };
  editor.prompts = services_.preset_prompts;
  frmPrs_ = new TfrmPrs(std::move(editor), this);
}

void TMainForm::btShowPrsConvClick() {
  // With nothing chosen (or no preset left at all) the editor still opens:
  // it is the only place where a preset can be added.
  preview_->ShowPicture();
  frmPrs_->OpenFor(cbJobConvPresets_->currentIndex() >= 0 ? cbJobConvPresets_->currentText()
                                                          : QString());
}

PresetPtr TMainForm::PresetShownInBox() const {
  if (cbJobConvPresets_->currentIndex() < 0) return nullptr;
  return FindPresetByName(presets_, cbJobConvPresets_->currentText().toStdString());
}

void TMainForm::cbSameFolderClick() {
  const bool own_folder = !cbSameFolder_->isChecked();
  edOutputDir_->setEnabled(own_folder);
  btOutputDir_->setEnabled(own_folder);
}

void TMainForm::OutputFolderBrowseClick() {
  const QString folder = dialogs_->SelectFolder(this, edOutputDir_->text());
  if (!folder.isEmpty()) edOutputDir_->setText(folder);
}

void TMainForm::QueueOptionsChanged() {
  if (!engine_) return;
  QueueOptions options;
  options.same_folder = cbSameFolder_->isChecked();
  options.output_dir = PathFromQString(edOutputDir_->text());
  options.merge = cbMerge_->isChecked();
  engine_->SetQueueOptions(options);
}

Settings TMainForm::CurrentSettings() const {
  Settings settings;
  settings.presets = presets_;
  settings.files = SettingsFilesFromList(list_);
  settings.options = options_;
  settings.options.same_folder = cbSameFolder_->isChecked();
  settings.options.merge = cbMerge_->isChecked();
  settings.options.output_dir = PathFromQString(edOutputDir_->text());
  settings.options.trayicon = actTrayIcon_->isChecked();
  settings.options.minimize = actMinimizeToTray_->isChecked();
  settings.options.alwaysontop = actAlwaysOnTop_->isChecked();
  // Before the first show the box does not hold the last used preset yet.
  settings.options.preset = last_used_preset_;
  if (shown_once_) {
    settings.options.preset.reset();
    if (cbJobConvPresets_->currentIndex() >= 0) {
      settings.options.preset = cbJobConvPresets_->currentText().toStdString();
    }
  }
  return settings;
}

bool TMainForm::SaveSettingsNow() {
  SaveWindowState();
  // Settings that could not be read are kept as they are, and so are the
  // modifications of the list they hold.
  if (!settings_kept_reason_.empty()) return false;
  const bool saved = SaveSettings(services_.settings_path, CurrentSettings());
  // What settings.xml has no place for goes beside it.
  SaveModifications();
  return saved;
}

}  // namespace qs
