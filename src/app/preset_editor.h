// The preset editor (`TfrmPrs`, "Presets"): a modal window in which the
// user picks a preset by name, changes it on the page of its output format,
// adds presets and deletes them. It keeps the main window's preset combo in
// step with the preset list (Add and Delete change both combos' items) and
// writes settings.xml after each Save, Add and Delete.
//
// The window is created once, right after the main window has read the
// settings file, and lives as long as the main window. Its pages are in
// preset_editor_pages.*; the compressor settings form in
// compressor_settings_dialog.*.
//
// Threads: main thread only.
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/preset_editor_pages.h"
#include "presets/preset_model.h"
#include "reencoder/compressor_catalog.h"

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace qs {

// The questions the editor asks; tests answer them without a dialog.
class PresetEditorPrompts {
 public:
  virtual ~PresetEditorPrompts() = default;
  // "Add preset" / "Name": the text typed, or none when cancelled.
  virtual std::optional<QString> AskName(QWidget* parent) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool Confirm(QWidget* parent, const QString& question) = 0;
  // A message with an OK button.
  virtual void Tell(QWidget* parent, const QString& message) = 0;
  // The settings form of a compressor (see compressor_settings_dialog.h).
  virtual void EditCompressorSettings(QWidget* parent, reencoder::CompressorCatalog& catalog,
                                      reencoder::CompressorKind kind, const QString& name);
};

// Input, message and question boxes.
class QtPresetEditorPrompts : public PresetEditorPrompts {
 public:
  std::optional<QString> AskName(QWidget* parent) override;
  bool Confirm(QWidget* parent, const QString& question) override;
  void Tell(QWidget* parent, const QString& message) override;
};

// What the editor works on; all of it belongs to the main window.
struct PresetEditorServices {
  PresetList* presets = nullptr;
  std::function<PresetPtr()> current_preset;
  std::function<void(PresetPtr)> set_current_preset;
  QComboBox* main_combo = nullptr;  // cbJobConvPresets
  reencoder::CompressorCatalog* catalog = nullptr;
  std::vector<std::string> wmv_profiles;  // internal profile names, in the order found
  std::function<bool()> save_settings;    // writes settings.xml
  std::shared_ptr<PresetEditorPrompts> prompts;
};

// Puts `name` into a combo sorted by name (letter case ignored; after equal
// names) and returns its index.
int InsertSorted(QComboBox* combo, const QString& name);

class TfrmPrs : public QDialog {
  Q_OBJECT
 public:
  // FormCreate.
  TfrmPrs(PresetEditorServices services, QWidget* parent);

  // The main window's "..." (after its own checks): selects `name` here
  // when listed and opens the window modally.
  void OpenFor(const QString& name);

  // Makes the first preset named `name` current and shows it.
  void ShowPreset(const QString& name);
  void btConvPrsAddClick();
  void btConvPrsDeleteClick();
  void btConvPrsSaveClick();

  QComboBox* cbPrsConvPresets() const { return cbPrsConvPresets_; }
  // The page shown ("tsMPEG4", ...).
  QWidget* shown_page() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void CreateControls();
  void CreateFormatChoice();
  void CreateFormatPages();
  void ConnectCompressorButtons();
  QLayout* CreateButtonRow();
  void FormShow();
  void cbPrsConvPresetsChange();
  void rgOutputFormatClick();
  void CompressorChanged(QComboBox* combo, QPushButton* button, reencoder::CompressorKind kind);
  void CompressorSettingsClick(QComboBox* combo, reencoder::CompressorKind kind);
  // The current preset when it is one of the list's.
  PresetPtr CurrentListedPreset() const;
  void SaveSettingsFile();
  // The first number on the pages that cannot be stored, with the reason.
  QString NumberProblem() const;

  PresetEditorServices services_;

  QLabel* lbPreset_ = nullptr;
  QComboBox* cbPrsConvPresets_ = nullptr;
  QLabel* lbComment_ = nullptr;
  QLineEdit* edComment_ = nullptr;
  QGroupBox* rgOutputFormat_ = nullptr;
  QButtonGroup* output_formats_ = nullptr;  // button id = format code
  QStackedWidget* pcFormats_ = nullptr;
  QPushButton* btConvPrsAdd_ = nullptr;
  QPushButton* btConvPrsDelete_ = nullptr;
  QPushButton* btConvPrsSave_ = nullptr;
  QPushButton* btClose_ = nullptr;

  // The pages of the formats with a cl_FFMpeg_Profile record, in table
  // order (WMV and DVD apart).
  std::vector<ProfilePage> profile_pages_;
  WmvPage wmv_;
  DvdPage dvd_;
};

}  // namespace qs
