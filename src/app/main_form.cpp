// The main window's life: creation (FormCreate), the first show (FormShow),
// closing and destruction (FormDestroy).
#include "app/main_form.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QShowEvent>

#include "app/artwork.h"
#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "app/filters/modification_commands.h"
#include "app/preview_area.h"
#include "app/tray_icon.h"
#include "engine/power_control_fake.h"
#include "filelist/media_analyser.h"
#include "reencoder/compressor_catalog.h"

namespace qs {

MainFormServices MainFormServices::ForProgramFolder(const std::string& program_folder) {
  MainFormServices services;
  services.program_folder = program_folder;
  services.settings_path = program_folder + "settings.xml";
  services.engine = EngineSettings::ForProgramFolder(program_folder);
  services.analyser = FfmpegAnalyser();
  return services;
}

MainFormServices MainFormServices::ForProgramFiles(const ProgramFiles& files) {
  MainFormServices services = ForProgramFolder(files.data_folder);
  services.settings_path = files.settings_path;
  services.engine.script_folder = files.script_folder;
  return services;
}

TMainForm::TMainForm(MainFormServices services, const std::vector<std::string>& command_line_files,
                     QWidget* parent)
    : QMainWindow(parent),
      services_(std::move(services)),
      dialogs_(services_.dialogs ? services_.dialogs : std::make_shared<QtFileDialogs>()),
      current_preset_(MakePlaceholderPreset()),
      options_(DefaultSettingsOptions()),
      list_(services_.analyser, services_.analysis_workers) {
  list_.SetAnalysisReadyCallback([this] { PostAnalysisWakeUp(); });
  model_ = std::make_unique<FileListModel>(list_);

  // The pictures and the controls.
  CreateActions();
  CreateControls();
  CreateMenus();
  CreateToolbar();
  modifications_ = new ModificationCommands(this, list_, lbFilters_, filter_commands_,
                                            services_.modification_dialogs);
  MakeModificationsListElide();
  connect(model_.get(), &FileListModel::selectedFileChanged, this,
          &TMainForm::ModificationsAvailabilityChanged);
  ModificationsAvailabilityChanged();
  setWindowIcon(ProgramIcon());
  preview_->LoadIdlePicture();

  // Command-line files come first in the list, before the saved ones.
  AddHandedOverFiles(command_line_files);
  setWindowTitle(kWindowCaption);

  // The engine (its error patterns and state); the placeholder preset is
  // current until a preset is chosen.
  if (!services_.catalog) services_.catalog = reencoder::CompressorCatalog::FromFfmpeg();
  if (!services_.power) services_.power = std::make_shared<FakePowerControl>(nullptr, false);
  ReadSimultaneousConversions();
  engine_ = std::make_unique<ConversionEngine>(
      list_, services_.engine,
      EngineServices{*services_.catalog, ComponentReencoderFactory(*services_.catalog),
                     *services_.power});
  ConnectEngine();

  // Presets, the saved list and the options.
  ReadSettingsFile();
  RestoreModifications();
  FillPresetBox();
  if (cbJobConvPresets_->count() > 0 && cbJobConvPresets_->currentIndex() < 0) {
    cbJobConvPresets_->setCurrentIndex(0);
  }
  cbJobConvPresets_->setEnabled(true);
  CreatePresetEditor();
  btShowPrsConv_->setEnabled(true);
  // The tray, the completion and priority menus, help; the tray options
  // read above take effect now.
  CreateShell();

  tmSaveSettings_.setInterval(services_.save_interval_ms);
  connect(&tmSaveSettings_, &QTimer::timeout, this, [this] { SaveSettingsNow(); });
  resize(900, 680);
  RestoreWindowPlace();
}

TMainForm::~TMainForm() {
  tmSaveSettings_.stop();
  // No encoder outlives the window, and the list is saved without the
  // states of a conversion that was cut short.
  if (converting()) engine_->Stop();
  SaveSettingsNow();
  lvConvFiles_->setModel(nullptr);
}

void TMainForm::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!shown_once_ && !event->spontaneous()) {
    shown_once_ = true;
    FormShow();
  }
}

void TMainForm::FormShow() {
  // The last used preset becomes current. A name that is no longer in the
  // box leaves the box without a selection and the placeholder current.
  if (cbJobConvPresets_->count() > 0) {
    const int index =
        cbJobConvPresets_->findText(QString::fromStdString(last_used_preset_.value_or("")),
                                    Qt::MatchExactly | Qt::MatchCaseSensitive);
    cbJobConvPresets_->setCurrentIndex(index);
    cbJobConvPresetsChange();
  }
  cbSameFolderClick();
  // A changed window flag re-creates the window, which waits until this
  // show is over.
  QTimer::singleShot(0, this, &TMainForm::AlwaysOnTop1Click);
  tmSaveSettings_.start();
  tray_->SetHint(kProgramName);
  FormResize();
}

void TMainForm::CloseForStop() {
  close_without_asking_ = true;
  close();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  // A closing request while a conversion runs asks first (a stop signal
  // does not), then stops it, so that no encoder outlives the window.
  // The settings are written when the window is destroyed, after the
  // event loop has ended.
  if ((converting() || start_waits_for_analyses_) && !close_without_asking_ &&
      !dialogs_->Confirm(this, kStopAndCloseQuestion)) {
    event->ignore();
    return;
  }
  start_waits_for_analyses_ = false;
  if (converting()) engine_->Stop();
  event->accept();
  // The program ends with this window even when it was hidden in the tray.
  emit windowClosed();
}

}  // namespace qs
