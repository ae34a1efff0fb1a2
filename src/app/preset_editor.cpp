// The preset editor's window, its commands and the preset combos.
#include "app/preset_editor.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/compressor_settings_dialog.h"
#include "app/file_dialogs.h"
#include "app/preset_controls.h"

namespace qs {
namespace {

using reencoder::CompressorKind;

// The explicit length is needed because a string_view need not end in NUL.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::vector<std::string> InstalledCompressors(const reencoder::CompressorCatalog* catalog,
                                              CompressorKind kind) {
  // Without a catalog the lists are empty, so the compressor combos get no installed names.
  std::vector<std::string> names;
  if (!catalog) return names;
  for (const reencoder::CompressorEntry& entry : catalog->Entries(kind)) {
    names.push_back(entry.name);
  }
  return names;
}

QPushButton* MakeButton(const QString& text, const QString& name, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  button->setAccessibleName(text);
  // Without auto-default, Enter in an edit does not press Add, Delete or Save.
  button->setAutoDefault(false);
  return button;
}

int FindExact(const QComboBox* combo, const QString& text) {
  return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

CompressorKind KindOf(const PageControl& control) {
  // Only the video compressor row counts as video; any other row with a settings button is treated
  // as audio.
  return control.row->field == EditorField::kVideoCompressor ? CompressorKind::kVideo
                                                             : CompressorKind::kAudio;
}

// Empty: no text shown; otherwise the first item.
void SelectFirstOrNothing(QComboBox* combo) {
  combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

}  // namespace

void PresetEditorPrompts::EditCompressorSettings(QWidget* parent,
                                                 reencoder::CompressorCatalog& catalog,
                                                 CompressorKind kind, const QString& name) {
  // A modal dialog on the stack, destroyed when exec returns.
  CompressorSettingsDialog dialog(catalog, kind, name, parent);
  dialog.exec();
}

std::optional<QString> QtPresetEditorPrompts::AskName(QWidget* parent) {
  bool ok = false;
  const QString name =
      QInputDialog::getText(parent, "Add preset", "Name", QLineEdit::Normal, QString(), &ok);
  // Cancel gives nullopt; an accepted empty name is returned as is, and the caller drops it after
  // trimming.
  if (!ok) return std::nullopt;
  return name;
}

bool QtPresetEditorPrompts::Confirm(QWidget* parent, const QString& question) {
  return AskYesNo(parent, "Confirm", question);
}

void QtPresetEditorPrompts::Tell(QWidget* parent, const QString& message) {
  QMessageBox::information(parent, "Presets", message);
}

// Inserts before the first item that sorts after `name` ignoring case, so equal names go after
// existing ones; "b" into ["A", "C"] lands at index 1. The returned index lets the caller select
// it.
int InsertSorted(QComboBox* combo, const QString& name) {
  int index = 0;
  while (index < combo->count() &&
         QString::compare(combo->itemText(index), name, Qt::CaseInsensitive) <= 0) {
    ++index;
  }
  combo->insertItem(index, name);
  return index;
}

TfrmPrs::TfrmPrs(PresetEditorServices services, QWidget* parent)
    : QDialog(parent), services_(std::move(services)) {
  // Without injected prompts, the Qt message and input dialogs are used.
  if (!services_.prompts) services_.prompts = std::make_shared<QtPresetEditorPrompts>();
  setObjectName("TfrmPrs");
  setWindowTitle("Presets");
  setModal(true);
  CreateControls();

  // The format selector and the comment carry the preset's values but are
  // not shown: a preset's format is chosen when it is made.
  output_formats_->button(static_cast<int>(OutputFormatCode::kMpeg4))->setChecked(true);
  // Shows the page of the checked format in the stacked widget before the selector is hidden.
  rgOutputFormatClick();
  rgOutputFormat_->hide();
  lbComment_->hide();
  edComment_->hide();

  for (const PresetPtr& preset : *services_.presets) {
    InsertSorted(cbPrsConvPresets_, ToQString(preset->name));
  }
  cbPrsConvPresets_->setCurrentIndex(-1);
  // Only the selection is set here; the preset itself is shown by FormShow at the first show that
  // is not spontaneous.
  if (cbPrsConvPresets_->count() > 0) cbPrsConvPresets_->setCurrentIndex(0);
  // The dialog takes the layout's size hint and cannot be resized, so it fits each page as pages
  // switch.
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TfrmPrs::CreateControls() {
  auto* layout = new QVBoxLayout(this);

  auto* top = new QHBoxLayout;
  lbPreset_ = new QLabel("Preset:", this);
  cbPrsConvPresets_ = new QComboBox(this);
  cbPrsConvPresets_->setObjectName("cbPrsConvPresets");
  cbPrsConvPresets_->setAccessibleName("Preset");
  lbPreset_->setBuddy(cbPrsConvPresets_);
  // activated fires only on user choices, so the setCurrentIndex calls in ShowPreset and the
  // commands do not show a preset again.
  connect(cbPrsConvPresets_, &QComboBox::activated, this, &TfrmPrs::cbPrsConvPresetsChange);
  top->addWidget(lbPreset_);
  top->addWidget(cbPrsConvPresets_, 1);
  layout->addLayout(top);

  auto* comment = new QHBoxLayout;
  lbComment_ = new QLabel("Comment:", this);
  edComment_ = new QLineEdit(this);
  edComment_->setObjectName("edComment");
  edComment_->setAccessibleName("Comment");
  comment->addWidget(lbComment_);
  comment->addWidget(edComment_, 1);
  layout->addLayout(comment);

  CreateFormatChoice();
  layout->addWidget(rgOutputFormat_);
  CreateFormatPages();
  layout->addWidget(pcFormats_);
  ConnectCompressorButtons();
  layout->addLayout(CreateButtonRow());
}

// One radio button a format, two to a row, in the editor's order.
void TfrmPrs::CreateFormatChoice() {
  rgOutputFormat_ = new QGroupBox("Output Format", this);
  rgOutputFormat_->setObjectName("rgOutputFormat");
  auto* formats = new QGridLayout(rgOutputFormat_);
  output_formats_ = new QButtonGroup(this);
  int item = 0;
  for (OutputFormatCode code : EditorFormatOrder()) {
    auto* button =
        new QRadioButton(ToQString(FindOutputFormat(code)->editor_item), rgOutputFormat_);
    output_formats_->addButton(button, static_cast<int>(code));
    // Rows of two: the fifth format, at item 4, goes to row 2, column 0.
    formats->addWidget(button, item / 2, item % 2);
    ++item;
  }
  // Only the newly checked button acts; the unchecking of the previous one is ignored.
  connect(output_formats_, &QButtonGroup::idToggled, this, [this](int, bool on) {
    if (on) rgOutputFormatClick();
  });
}

// One page a format: WMV and DVD have their own, the others are built from
// the format's profile items.
void TfrmPrs::CreateFormatPages() {
  pcFormats_ = new QStackedWidget(this);
  pcFormats_->setObjectName("pcFormats");
  // Read once; every profile page is built from these same lists.
  const CompressorNames compressors = {
      InstalledCompressors(services_.catalog, CompressorKind::kVideo),
      InstalledCompressors(services_.catalog, CompressorKind::kAudio)};
  // Pages are added in OutputFormats order; rgOutputFormatClick finds each page by its code, so
  // this order need not match the selector's.
  for (const OutputFormat& format : OutputFormats()) {
    if (format.code == OutputFormatCode::kWmv) {
      wmv_ = BuildWmvPage(services_.wmv_profiles, pcFormats_);
      pcFormats_->addWidget(wmv_.page);
    } else if (format.code == OutputFormatCode::kDvd) {
      dvd_ = BuildDvdPage(pcFormats_);
      pcFormats_->addWidget(dvd_.page);
    } else {
      profile_pages_.push_back(BuildProfilePage(format, compressors, pcFormats_));
      pcFormats_->addWidget(profile_pages_.back().page);
    }
  }
}

void TfrmPrs::ConnectCompressorButtons() {
  for (const ProfilePage& page : profile_pages_) {
    for (const PageControl& control : page.controls) {
      if (!control.settings) continue;
      const CompressorKind kind = KindOf(control);
      QComboBox* combo = control.combo;
      QPushButton* settings = control.settings;
      // [=, this] copies combo, settings and kind into each lambda, so each row's signals act on
      // that row's own controls.
      connect(combo, &QComboBox::currentIndexChanged, this,
              [=, this] { CompressorChanged(combo, settings, kind); });
      connect(settings, &QPushButton::clicked, this,
              [=, this] { CompressorSettingsClick(combo, kind); });
    }
  }
}

QLayout* TfrmPrs::CreateButtonRow() {
  auto* buttons = new QHBoxLayout;
  btConvPrsAdd_ = MakeButton("Add", "btConvPrsAdd", this);
  btConvPrsDelete_ = MakeButton("Delete", "btConvPrsDelete", this);
  btConvPrsSave_ = MakeButton("Save", "btConvPrsSave", this);
  btClose_ = MakeButton("Close", "btClose", this);
  connect(btConvPrsAdd_, &QPushButton::clicked, this, &TfrmPrs::btConvPrsAddClick);
  connect(btConvPrsDelete_, &QPushButton::clicked, this, &TfrmPrs::btConvPrsDeleteClick);
  connect(btConvPrsSave_, &QPushButton::clicked, this, &TfrmPrs::btConvPrsSaveClick);
  // Esc closes too (QDialog's reject); what was not saved stays in the controls.
  connect(btClose_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(btConvPrsAdd_);
  buttons->addWidget(btConvPrsDelete_);
  buttons->addWidget(btConvPrsSave_);
  buttons->addStretch(1);
  buttons->addWidget(btClose_);
  return buttons;
}

QWidget* TfrmPrs::shown_page() const {
  return pcFormats_->currentWidget();
}

void TfrmPrs::OpenFor(const QString& name) {
  // A name that is not listed keeps the current selection; exec shows the dialog modally, and
  // FormShow then shows whichever preset is selected.
  const int index = FindExact(cbPrsConvPresets_, name);
  if (index >= 0) cbPrsConvPresets_->setCurrentIndex(index);
  exec();
}

void TfrmPrs::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A spontaneous show comes from the window system, for example a restore; only the dialog's own
  // show reloads the controls, so edits survive a restore.
  if (!event->spontaneous()) FormShow();
}

void TfrmPrs::FormShow() {
  // The WMV profile list goes back to its first item on each show, before the preset's values are
  // shown.
  if (wmv_.profiles->count() > 0) wmv_.profiles->setCurrentIndex(0);
  cbPrsConvPresetsChange();
}

void TfrmPrs::cbPrsConvPresetsChange() {
  if (cbPrsConvPresets_->currentIndex() < 0) return;
  ShowPreset(cbPrsConvPresets_->currentText());
}

void TfrmPrs::ShowPreset(const QString& name) {
  if (name.isEmpty()) return;
  const PresetPtr preset = FindPresetByName(*services_.presets, name.toStdString());
  if (!preset) return;
  // The combo names what Save writes into the shown preset's name.
  if (cbPrsConvPresets_->currentText() != name) {
    cbPrsConvPresets_->setCurrentIndex(FindExact(cbPrsConvPresets_, name));
  }
  // The shown preset becomes the current one, which Save and Delete reach through
  // CurrentListedPreset.
  services_.set_current_preset(preset);
  edComment_->setText(QString::fromStdString(preset->comment));

  ShowWmv(wmv_, preset->wmv);
  ShowDvd(dvd_, preset->dvd);
  for (const ProfilePage& page : profile_pages_) {
    // RecordOf is dereferenced unchecked: each profile page's code must have a record in the
    // preset.
    ShowProfile(page, *RecordOf(*preset, page.code));
    for (const PageControl& control : page.controls) {
      if (!control.settings) continue;
      // ShowProfile may leave a combo's index unchanged, which fires no currentIndexChanged, so
      // each settings button is refreshed here.
      CompressorChanged(control.combo, control.settings, KindOf(control));
    }
  }

  const OutputFormat* format = FindOutputFormat(preset->format);
  // A stored format that is not known falls back to the first format in the editor's order.
  const OutputFormatCode code = format ? format->code : EditorFormatOrder().front();
  output_formats_->button(static_cast<int>(code))->setChecked(true);
  rgOutputFormatClick();
}

void TfrmPrs::rgOutputFormatClick() {
  // checkedId is the format code, because CreateFormatChoice gave each button its code as its id.
  const auto code = static_cast<OutputFormatCode>(output_formats_->checkedId());
  if (code == OutputFormatCode::kWmv) {
    pcFormats_->setCurrentWidget(wmv_.page);
  } else if (code == OutputFormatCode::kDvd) {
    pcFormats_->setCurrentWidget(dvd_.page);
  } else {
    for (const ProfilePage& page : profile_pages_) {
      // A code with no page leaves the page shown before.
      if (page.code == code) pcFormats_->setCurrentWidget(page.page);
    }
  }
}

PresetPtr TfrmPrs::CurrentListedPreset() const {
  // The current preset may no longer be in the list; comparison is by pointer, so only that very
  // object counts as listed.
  const PresetPtr current = services_.current_preset();
  if (!current) return nullptr;
  const auto& list = *services_.presets;
  const bool listed =
      std::any_of(list.begin(), list.end(), [&](const PresetPtr& p) { return p == current; });
  return listed ? current : nullptr;
}

QString TfrmPrs::NumberProblem() const {
  // Only edits with a validator, the ones MakeNumberEdit makes, are checked; every page is
  // searched because Save takes every page.
  for (const QLineEdit* edit : pcFormats_->findChildren<QLineEdit*>()) {
    if (!edit->validator()) continue;
    const QString problem = NumberRangeProblem(edit);
    if (!problem.isEmpty()) return problem;
  }
  return QString();
}

void TfrmPrs::btConvPrsSaveClick() {
  const PresetPtr preset = CurrentListedPreset();
  // With no selection or no listed current preset nothing is written.
  if (cbPrsConvPresets_->currentIndex() < 0 || !preset) return;
  // A number that does not fit its field would be stored as 0.
  if (const QString problem = NumberProblem(); !problem.isEmpty()) {
    services_.prompts->Tell(this, problem);
    return;
  }
  preset->comment = edComment_->text().trimmed().toStdString();
  // The name comes from the combo's text, trimmed, so the preset takes the name the combo shows.
  preset->name = cbPrsConvPresets_->currentText().trimmed().toStdString();
  preset->format = static_cast<OutputFormatCode>(output_formats_->checkedId());

  TakeWmv(wmv_, preset->wmv);
  TakeDvd(dvd_, preset->dvd);
  // Every page is taken, so a preset keeps values for all formats and not only its own.
  for (const ProfilePage& page : profile_pages_) TakeProfile(page, *RecordOf(*preset, page.code));
  SaveSettingsFile();
}

void TfrmPrs::btConvPrsAddClick() {
  const std::optional<QString> answer = services_.prompts->AskName(this);
  if (!answer) return;
  // A cancelled prompt or an all-blank name adds nothing.
  const QString name = answer->trimmed();
  if (name.isEmpty()) return;
  if (const QString problem = NumberProblem(); !problem.isEmpty()) {
    services_.prompts->Tell(this, problem);
    return;
  }
  // Presets are found by name, so a second preset with a name in use could
  // never be shown or saved.
  if (FindPresetByName(*services_.presets, name.toStdString())) {
    services_.prompts->Tell(this, QString("A preset named \"%1\" already exists.").arg(name));
    return;
  }
  // The new name is inserted in its sorted place and selected before the preset exists; the Save
  // below takes the name from this selection.
  cbPrsConvPresets_->setCurrentIndex(InsertSorted(cbPrsConvPresets_, name));
  // The main window's combo keeps its selected item.
  if (services_.main_combo) InsertSorted(services_.main_combo, name);

  // The new preset takes the format and the values the window shows: the
  // format cannot be chosen here, so this is how a preset of any format is
  // made (pick one of that format, change it, Add).
  cl_Conv_Preset fresh;
  fresh.name = name.toStdString();
  fresh.format = static_cast<OutputFormatCode>(output_formats_->checkedId());
  // Append's result becomes current, so the Save below writes the shown values into it and writes
  // the file; the comment is cleared first, so it is stored empty.
  services_.set_current_preset(services_.presets->Append(fresh));
  edComment_->clear();
  btConvPrsSaveClick();
}

void TfrmPrs::btConvPrsDeleteClick() {
  // Confirmation comes first; a refusal changes nothing.
  if (!services_.prompts->Confirm(this, "Delete?")) return;
  const PresetPtr preset = CurrentListedPreset();
  if (!preset) return;
  const QString name = QString::fromStdString(preset->name);
  // The name is copied before Remove, so the main combo's item can still be found afterwards.
  services_.presets->Remove(preset.get());

  if (cbPrsConvPresets_->currentIndex() >= 0) {
    cbPrsConvPresets_->removeItem(cbPrsConvPresets_->currentIndex());
  }
  if (services_.main_combo) {
    const int index = FindExact(services_.main_combo, name);
    if (index >= 0) services_.main_combo->removeItem(index);
    // The main combo then selects its first item, or nothing when empty, whatever it held before.
    SelectFirstOrNothing(services_.main_combo);
  }
  SelectFirstOrNothing(cbPrsConvPresets_);

  // The current preset is cleared; the first remaining preset, if any, is then shown and made
  // current through ShowPreset.
  services_.set_current_preset(nullptr);
  if (cbPrsConvPresets_->currentIndex() >= 0) ShowPreset(cbPrsConvPresets_->currentText());
  SaveSettingsFile();
}

void TfrmPrs::SaveSettingsFile() {
  // Without a save service nothing is written and nothing is told; a false return is reported to
  // the user.
  if (services_.save_settings && !services_.save_settings()) {
    services_.prompts->Tell(this, "The presets could not be written to settings.xml.");
  }
}

void TfrmPrs::CompressorChanged(QComboBox* combo, QPushButton* button, CompressorKind kind) {
  if (combo->currentIndex() < 0) return;
  // Enabled only when a catalog exists and reports a dialog for the named compressor; with no
  // selection the button keeps its state.
  button->setEnabled(services_.catalog && services_.catalog->CompressorHasDialog(
                                              kind, combo->currentText().toStdString()));
}

void TfrmPrs::CompressorSettingsClick(QComboBox* combo, CompressorKind kind) {
  // No selection or no catalog: no dialog opens.
  if (combo->currentIndex() < 0 || !services_.catalog) return;
  services_.prompts->EditCompressorSettings(this, *services_.catalog, kind, combo->currentText());
}

}  // namespace qs
