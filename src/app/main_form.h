// The main window (`TMainForm`): the file list with its commands, the
// information panel and the modifications list, the output and preset
// controls, the Start/Stop button and the status bar, the menus and the
// toolbar.
//
// It shows what the file list, the engine and the analysis report and calls
// what they offer; it keeps no conversion, naming or settings logic. Its
// parts live in files by concern:
//   main_form.cpp             creation (FormCreate), first show (FormShow),
//                             closing and destruction
//   main_form_layout.cpp      the controls and FormResize
//   main_form_menus.cpp       menus, toolbar, context menu, shortcuts
//   main_form_settings.cpp    settings.xml, the preset box, the output controls
//   main_form_state.cpp       what is kept beside settings.xml: the files'
//                             modifications, the window's size and place
//   main_form_filelist.cpp    the file-list commands and the analysis progress
//   main_form_info.cpp        the information panel (lvConvFilesClick)
//   main_form_conversion.cpp  Start/Stop, gauge, rate, log and entry states
//   main_form_tray.cpp        the window options, the tray icon and its menu,
//                             the priority menus
//   main_form_completion.cpp  "On Completion" and the power-off countdown
//   main_form_help.cpp        the "Help" menu and the About box
//
// Threads: main thread only. The file list's analysis workers only post a
// wake-up to this window; the engine's workers hand over through the engine.
#pragma once

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/file_dialogs.h"
#include "app/filters/modification_dialogs.h"
#include "engine/conversion_engine.h"
#include "filelist/file_list.h"
#include "presets/settings_file.h"
#include "shared/program_files.h"
#include "shared/program_version.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolBar;
class QToolButton;
class QTreeWidget;

namespace qs {

class DesktopNotifier;
class FileListModel;
class FileListView;
class ModificationCommands;
class PresetEditorPrompts;
class PreviewArea;
class TfrmAbout;
class TfrmPowerOff;
class TfrmPrs;
class TrayIcon;
class UrlOpener;

inline constexpr const char* kWindowCaption = kProgramTitle;
inline constexpr const char* kChoosePresetFirst = "Choose a preset first";
inline constexpr const char* kStopAndCloseQuestion =
    "A conversion is running. Stop it and close the program?";
// Status-bar hints while the modification commands are disabled.
inline constexpr const char* kClickAFileHint =
    "Click a file in the list to add modifications to it";
inline constexpr const char* kMissingFileHint =
    "The file of the entry on show is missing: its modifications cannot be changed";
// Status-bar text for a handed-over path refused for its NUL byte; the path
// follows, the NUL written as "\0".
inline constexpr const char* kNulPathRefused = "Not added, a NUL byte in the file name: ";
inline constexpr int kSaveSettingsIntervalMs = 60000;
// The most jobs the window converts at once: the number of cores.
int MaxSimultaneousConversions();

// What the window works with; tests replace the folders, the engine's
// programs and the dialogs.
struct MainFormServices {
  std::string program_folder;  // with a trailing '/'; wmv_profiles/ and data/ffmpeg lie there
  std::string settings_path;   // program_folder + "settings.xml"
  EngineSettings engine;
  MediaAnalyser analyser;                // empty: entries keep an empty analysis
  std::size_t analysis_workers = 0;      // 0: one per hardware thread
  std::shared_ptr<FileDialogs> dialogs;  // null: the real dialogs
  int save_interval_ms = kSaveSettingsIntervalMs;
  // The installed AVI compressors and the settings made for them in this
  // session; this machine's FFmpeg's when null.
  std::shared_ptr<reencoder::CompressorCatalog> catalog;
  // Shutdown, standby, hibernation after the last job. The program passes
  // its own (MakeProgramPowerControl); when null, every power action is
  // refused.
  std::shared_ptr<PowerControl> power;
  // The modification windows; the real ones when null.
  std::shared_ptr<ModificationDialogs> modification_dialogs;
  // The preset editor's questions; null: the real dialogs.
  std::shared_ptr<PresetEditorPrompts> preset_prompts;
  // Opens the help, the web site and the support mail; the desktop's
  // handlers when null.
  std::shared_ptr<UrlOpener> url_opener;
  // The tick of the power-off countdown.
  int countdown_interval_ms = 1000;
  // Whether the desktop has a tray to minimize to; Qt is asked when empty.
  std::function<bool()> tray_available;
  // Announces the end of a conversion when the tray cannot; the session
  // bus's notification service when null.
  std::shared_ptr<DesktopNotifier> notifier;
  // The preview plays files; without a player it only shows its still
  // picture (tests of other things, which need no media back end).
  bool preview_player = true;
  // The Priority menus' level (1 Idle ... 6 Real Time) for the running
  // encoder and the program; the engine sets it when empty.
  std::function<void(int)> set_priority;

  // The usual services for the program in `program_folder`.
  static MainFormServices ForProgramFolder(const std::string& program_folder);
  // The usual services for the running program, wherever it is installed.
  static MainFormServices ForProgramFiles(const ProgramFiles& files);
};

// The filter commands of the Filters button's menu and the list's context
// menu, by modification kind; they act once the modification windows exist.
struct FilterCommands {
  std::vector<QAction*> by_kind;  // index = kind code; null for kinds without a command
  QAction* clear = nullptr;       // "Clear" of the Filters menu
};

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  // FormCreate: `command_line_files` are listed before the saved list.
  TMainForm(MainFormServices services, const std::vector<std::string>& command_line_files,
            QWidget* parent = nullptr);
  // FormDestroy: writes the settings a last time.
  ~TMainForm() override;

  // Files handed over by a second start.
  void AddHandedOverFiles(const std::vector<std::string>& paths);
  // Writes settings.xml now; false when it could not be written.
  bool SaveSettingsNow();
  // Closes without the question a conversion in progress asks (a stop
  // signal, a session's end).
  void CloseForStop();

  FileList& file_list() { return list_; }
  FileListModel& file_list_model() { return *model_; }
  ConversionEngine& engine() { return *engine_; }
  const PresetList& presets() const { return presets_; }
  const PresetPtr& current_preset() const { return current_preset_; }
  // A conversion is queued, running or still ending.
  bool converting() const;

  // Controls, by their names, for the windows and tests that work with them.
  FileListView* lvConvFiles() const { return lvConvFiles_; }
  QTreeWidget* tvFileInfo() const { return tvFileInfo_; }
  QListWidget* lbFilters() const { return lbFilters_; }
  QComboBox* cbJobConvPresets() const { return cbJobConvPresets_; }
  QPushButton* btShowPrsConv() const { return btShowPrsConv_; }
  QPushButton* btStart() const { return btStart_; }
  // What pressing the Start/Stop button does now.
  QueueCommand start_stop_command() const { return start_stop_shown_; }
  QCheckBox* cbSameFolder() const { return cbSameFolder_; }
  QCheckBox* cbMerge() const { return cbMerge_; }
  QLineEdit* edOutputDir() const { return edOutputDir_; }
  QProgressBar* pbProgress() const { return pbProgress_; }
  QLabel* lbProgressframes() const { return lbProgressframes_; }
  // The status bar's hint: why a command is disabled or refused.
  QLabel* lbStatusHint() const { return lbStatusHint_; }
  QPlainTextEdit* Memo1() const { return Memo1_; }
  PreviewArea* preview() const { return preview_; }
  QLabel* lbInputfileInfo() const { return lbInputfileInfo_; }
  QWidget* pnFileInfo() const { return pnFileInfo_; }
  QLabel* lbFlStr() const { return lbFlStr_; }
  QMenu* settings_menu() const { return mnSettings_; }
  QMenu* help_menu() const { return mnHelp_; }
  QMenu* list_context_menu() const { return mnTable_; }
  const FilterCommands& filter_commands() const { return filter_commands_; }
  QAction* play_action() const { return actPlay_; }
  ModificationCommands& modifications() const { return *modifications_; }
  // The preset editor, created with this window.
  TfrmPrs* frmPrs() const { return frmPrs_; }
  TrayIcon* tray() const { return tray_; }
  QMenu* tray_menu() const { return mnTray_; }
  TfrmPowerOff* frmPowerOff() const { return frmPowerOff_; }
  // The About box; null until it was first shown.
  TfrmAbout* frmAbout() const { return frmAbout_; }

  // The commands, callable as the menus call them.
  void AddFilesClick();
  void AddFolderClick();
  void LoadListClick();
  void SaveListClick();
  void RemoveClick();
  void ClearClick();
  void btStartClick();
  void actShowLogExecute();
  // lvConvFilesClick: the panel shows the first selected entry.
  void lvConvFilesClick();
  // "..." beside the preset combo: opens the preset editor modally.
  void btShowPrsConvClick();
  // The window options: each applies its menu item's mark.
  void TrayIcon1Click();
  void MinimizeToTray1Click();
  void AlwaysOnTop1Click();
  // The action checked under "On Completion", after the last job.
  void RunCompletionAction();
  void HelpContentsClick();
  void VisitWebsiteClick();
  void MailSupportClick();
  void AboutClick();

 signals:
  // The window was closed: the program ends.
  void windowClosed();

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // main_form.cpp
  void FormShow();

  // main_form_layout.cpp
  void CreateControls();
  void CreateFileList();
  void CreateOutputRow();
  void CreatePresetControls();
  void CreateInfoPanel();
  void CreateModificationsList();
  void CreateStatusBar();
  void FormResize();

  // main_form_menus.cpp
  void CreateActions();
  void CreateMenus();
  void CreateToolbar();
  void ShowListContextMenu(const QPoint& position);

  // main_form_settings.cpp
  void ReadSettingsFile();
  void FillPresetBox();
  void CreatePresetEditor();
  void cbJobConvPresetsChange();
  // The preset named in the main window's box; null when the box is empty.
  PresetPtr PresetShownInBox() const;
  void cbSameFolderClick();
  void OutputFolderBrowseClick();
  void QueueOptionsChanged();
  Settings CurrentSettings() const;

  // main_form_state.cpp
  std::string ModificationsPath() const;
  QString WindowStatePath() const;
  void RestoreModifications();
  bool SaveModifications() const;
  void RestoreWindowPlace();
  void SaveWindowState() const;
  // "Simultaneous conversions" (1 to the number of cores), kept in window.ini.
  void ReadSimultaneousConversions();
  void CreateSimultaneousMenu();
  void ApplySimultaneousConversions();

  // main_form_filelist.cpp
  void PostAnalysisWakeUp();
  void DeliverAnalyses();
  void UpdateAnalysisProgress();
  void AfterDropReorder();
  std::vector<EntryId> SelectedEntries() const;

  // main_form_info.cpp
  void ShowInfoTree(const cl_File& file);
  void ShowModifications(const cl_File& file);
  void OnAnalysisArrived(EntryId id);
  void ClearInfoPanel();
  // The modification commands follow the selected file; while there is
  // none the status bar says why.
  void ModificationsAvailabilityChanged();
  void MakeModificationsListElide();

  // main_form_conversion.cpp
  void ConnectEngine();
  void ShowProgress(const QueueProgress& progress);
  void StartQueue();
  void StartWhenAnalysed();
  // The Start/Stop button shows what pressing it does next.
  void ShowStartStop(QueueCommand command);

  // main_form_tray.cpp
  void CreateShell();
  void CreateShellActions();
  void CreateTrayMenu();
  void PriorityClick(int index);

  // main_form_completion.cpp
  void CreateCompletionMenu(QMenu* menu);
  CompletionChoice CheckedCompletionChoice() const;
  void PowerActionNow();
  void ShowPowerFailure(CompletionChoice choice, const std::string& reason);

  MainFormServices services_;
  std::shared_ptr<FileDialogs> dialogs_;
  DialogFolders dialog_folders_;
  PresetList presets_;
  PresetPtr current_preset_;
  // Options read from the settings that this window does not show yet; they
  // are written back as they were read.
  SettingsOptions options_;
  std::optional<std::string> last_used_preset_;
  // Why the settings file found at the start is never written over (it
  // could not be read whole); empty when the saves may replace it.
  std::string settings_kept_reason_;
  bool shown_once_ = false;
  bool close_without_asking_ = false;
  int simultaneous_conversions_ = 1;

  // The list, then what refers to it: destroyed in reverse order, the list
  // last, after the engine and the model are gone. The list's destructor
  // joins its analysis workers, which post wake-ups to this window only.
  FileList list_;
  std::unique_ptr<ConversionEngine> engine_;
  std::unique_ptr<FileListModel> model_;
  std::atomic<bool> analysis_wake_posted_{false};
  // The entry the panel shows (0: none).
  EntryId shown_entry_ = 0;
  // The entry whose source the running job converts (0: none).
  QString converting_source_;
  int analysis_batch_size_ = 0;
  // Start was pressed while files were still being analysed.
  bool start_waits_for_analyses_ = false;
  // What the Start/Stop button does now (its caption and icon show it).
  QueueCommand start_stop_shown_ = QueueCommand::kStart;

  QTimer tmSaveSettings_;
  QTimer analysis_progress_timer_;

  // Controls; owned by their Qt parents.
  QWidget* client_ = nullptr;
  FileListView* lvConvFiles_ = nullptr;
  QPlainTextEdit* Memo1_ = nullptr;
  QLabel* lbOutput_ = nullptr;
  QLineEdit* edOutputDir_ = nullptr;
  QToolButton* btOutputDir_ = nullptr;
  QCheckBox* cbSameFolder_ = nullptr;
  QCheckBox* cbMerge_ = nullptr;
  QLabel* lbPreset_ = nullptr;
  QComboBox* cbJobConvPresets_ = nullptr;
  QPushButton* btShowPrsConv_ = nullptr;
  QPushButton* btStart_ = nullptr;
  PreviewArea* preview_ = nullptr;
  QLabel* lbInputfileInfo_ = nullptr;
  QWidget* pnFileInfo_ = nullptr;
  QTreeWidget* tvFileInfo_ = nullptr;
  QLabel* lbFlStr_ = nullptr;
  QListWidget* lbFilters_ = nullptr;
  QProgressBar* pbProgress_ = nullptr;
  QLabel* lbProgressframes_ = nullptr;
  QLabel* lbAnalysis_ = nullptr;
  QLabel* lbStatusHint_ = nullptr;
  TfrmPrs* frmPrs_ = nullptr;
  QProgressBar* pbAnalysis_ = nullptr;

  QToolBar* toolbar_ = nullptr;
  QMenu* mnFile_ = nullptr;
  QMenu* mnEdit_ = nullptr;
  QMenu* mnSettings_ = nullptr;
  QMenu* mnHelp_ = nullptr;
  QMenu* mnAdd_ = nullptr;
  QMenu* mnFilters_ = nullptr;
  QMenu* mnTable_ = nullptr;
  QAction* actAddFiles_ = nullptr;
  QAction* actAddFolder_ = nullptr;
  QAction* actLoadList_ = nullptr;
  QAction* actSaveList_ = nullptr;
  QAction* actExit_ = nullptr;
  QAction* actRemove_ = nullptr;
  QAction* actClear_ = nullptr;
  QAction* actShowLog_ = nullptr;
  QAction* actPlay_ = nullptr;
  FilterCommands filter_commands_;
  ModificationCommands* modifications_ = nullptr;  // owned by this window

  // The window's surroundings: options, tray, completion, priority, help.
  std::shared_ptr<UrlOpener> url_opener_;
  TrayIcon* tray_ = nullptr;  // owned by this window
  QMenu* mnTray_ = nullptr;
  QAction* actTrayIcon_ = nullptr;
  QAction* actMinimizeToTray_ = nullptr;
  QAction* actAlwaysOnTop_ = nullptr;
  std::vector<std::pair<CompletionChoice, QAction*>> completion_actions_;
  std::array<QAction*, 6> priority_actions_{};  // Idle ... Real Time
  QAction* actHelpContents_ = nullptr;
  QAction* actVisitWebsite_ = nullptr;
  QAction* actMailSupport_ = nullptr;
  QAction* actAbout_ = nullptr;
  TfrmPowerOff* frmPowerOff_ = nullptr;
  TfrmAbout* frmAbout_ = nullptr;
};

}  // namespace qs
