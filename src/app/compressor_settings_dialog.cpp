/*
 * Builds one form row for each setting the catalog lists for a compressor kind and name, and picks
 * the control from the setting's choices, type and range. Each row remembers the value its control
 * first showed. On OK, accept compares each control's current value with that remembered value and
 * validates only the values that changed, one at a time. It then tries to open the encoder with
 * the session values merged with the changes. Only when both checks pass does it write the changes
 * into the catalog. A refusal puts the reason in the problem label and gives focus to the control
 * concerned; problem() reads that label back.
 */
#include "app/compressor_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

#include "reencoder/encoder_options.h"

namespace qs {
namespace {

using reencoder::CompressorSetting;

QString ToQString(const std::string& text) {
  return QString::fromStdString(text);
}

// Only these type names can get a spin box.
bool IsWholeNumberType(const std::string& type) {
  return type == "int" || type == "int64" || type == "uint64";
}

// A spin box holds only int values. A setting whose minimum or maximum lies beyond int, such as an
// int64 maximum of 2^63 - 1, therefore falls through to a line edit.
bool FitsInt(double value) {
  return value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max();
}

// The value a choice stands for as the option prints it.
bool ChoiceMatches(const reencoder::SettingChoice& choice, const std::string& value) {
  // A choice with an empty number matches by its name only.
  return choice.name == value || (!choice.number.empty() && choice.number == value);
}

QWidget* MakeControl(const CompressorSetting& s, const std::string& value, QWidget* parent) {
  if (!s.choices.empty()) {
    auto* combo = new QComboBox(parent);
    int selected = -1;
    for (const reencoder::SettingChoice& choice : s.choices) {
      // Only the first matching choice is selected. The item data is the choice's name, so ValueOf
      // returns the name even when the starting value matched by number.
      if (selected < 0 && ChoiceMatches(choice, value)) selected = combo->count();
      combo->addItem(ToQString(choice.name), ToQString(choice.name));
      combo->setItemData(combo->count() - 1, ToQString(choice.help), Qt::ToolTipRole);
    }
    if (selected < 0) {
      // A value that is none of the named ones (often "auto" as a number)
      // stays selectable as it is.
      combo->insertItem(0, ToQString(value), ToQString(value));
      // The raw value is inserted at index 0, which moves every named item down one place.
      selected = 0;
    }
    combo->setCurrentIndex(selected);
    return combo;
  }
  // Only a bool whose minimum is not negative becomes a check box; any other bool goes on to the
  // number or text controls below.
  if (s.type == "bool" && s.minimum >= 0) {
    auto* check = new QCheckBox(parent);
    check->setChecked(value == "true" || value == "1");
    return check;
  }
  bool whole = false;
  // The value must also parse as an int. Text such as "auto" or "0.5" leaves `whole` false and
  // gives a line edit. QSpinBox clamps setValue to its range.
  const int number = ToQString(value).toInt(&whole);
  if (IsWholeNumberType(s.type) && whole && FitsInt(s.minimum) && FitsInt(s.maximum)) {
    auto* spin = new QSpinBox(parent);
    spin->setRange(static_cast<int>(s.minimum), static_cast<int>(s.maximum));
    spin->setValue(number);
    return spin;
  }
  auto* edit = new QLineEdit(ToQString(value), parent);
  return edit;
}

}  // namespace

CompressorSettingsDialog::CompressorSettingsDialog(reencoder::CompressorCatalog& catalog,
                                                   reencoder::CompressorKind kind,
                                                   const QString& name, QWidget* parent)
    : QDialog(parent), catalog_(catalog), kind_(kind), name_(name.toStdString()) {
  setObjectName("CompressorSettings");
  setWindowTitle(name + " settings");

  const std::vector<reencoder::SettingValue> session =
      catalog_.CompressorSettingValues(kind_, name_);
  auto* form_widget = new QWidget;
  auto* form = new QFormLayout(form_widget);
  for (const CompressorSetting& setting : catalog_.CompressorSettings(kind_, name_)) {
    // The row starts from the setting's default. If the session lists the same option more than
    // once, the loop keeps the last match.
    Row row{setting, nullptr, setting.default_value};
    for (const auto& [option, value] : session) {
      if (option == setting.name) row.shown = value;
    }
    row.control = MakeControl(setting, row.shown, form_widget);
    row.control->setObjectName(ToQString(setting.name));
    row.control->setAccessibleName(ToQString(setting.name));
    row.control->setToolTip(ToQString(setting.help));
    auto* label = new QLabel(ToQString(setting.name), form_widget);
    label->setToolTip(ToQString(setting.help));
    label->setBuddy(row.control);
    form->addRow(label, row.control);
    // Whatever the control shows for the starting value counts as unchanged.
    row.shown = ValueOf(row);
    rows_.push_back(std::move(row));
  }
  // setWidget makes the scroll area the owner of form_widget.
  auto* scroll = new QScrollArea(this);
  scroll->setWidget(form_widget);
  scroll->setWidgetResizable(true);

  // Why OK was refused, in the form itself so that the value can be
  // mended beside it.
  lbProblem_ = new QLabel(this);
  lbProblem_->setObjectName("lbProblem");
  lbProblem_->setAccessibleName("Problem");
  lbProblem_->setWordWrap(true);
  lbProblem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette problem_palette = lbProblem_->palette();
  problem_palette.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
  lbProblem_->setPalette(problem_palette);
  // The label stays hidden until Refuse shows it; problem() treats a hidden label as no problem.
  lbProblem_->hide();

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &CompressorSettingsDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CompressorSettingsDialog::reject);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addWidget(lbProblem_);
  layout->addWidget(buttons);
  resize(460, 420);
}

// A linear search that returns the first row with that option name.
QWidget* CompressorSettingsDialog::ControlOf(const std::string& option) const {
  for (const Row& row : rows_) {
    if (row.setting.name == option) return row.control;
  }
  return nullptr;
}

// Gives each control's value as text: the combo's item data (a choice name or the inserted raw
// value), "true" or "false" for a check box, a decimal number for a spin box, or else the line
// edit's text.
std::string CompressorSettingsDialog::ValueOf(const Row& row) const {
  if (auto* combo = qobject_cast<QComboBox*>(row.control)) {
    return combo->currentData().toString().toStdString();
  }
  if (auto* check = qobject_cast<QCheckBox*>(row.control)) {
    return check->isChecked() ? "true" : "false";
  }
  if (auto* spin = qobject_cast<QSpinBox*>(row.control)) {
    return std::to_string(spin->value());
  }
  return qobject_cast<QLineEdit*>(row.control)->text().toStdString();
}

QString CompressorSettingsDialog::problem() const {
  return lbProblem_->isHidden() ? QString() : lbProblem_->text();
}

void CompressorSettingsDialog::Refuse(const Row& row, const std::string& reason) {
  lbProblem_->setText(ToQString(reason));
  lbProblem_->show();
  if (row.control) row.control->setFocus();
}

void CompressorSettingsDialog::accept() {
  // If the catalog no longer has this exact compressor, the dialog closes without checking or
  // applying anything.
  const reencoder::CompressorEntry* entry = catalog_.FindExact(kind_, name_);
  if (!entry) {
    QDialog::accept();
    return;
  }
  // Every changed value is checked before any is applied, so a refused one
  // leaves the session's values as they were.
  std::vector<std::pair<std::string, std::string>> changed;
  for (const Row& row : rows_) {
    const std::string value = ValueOf(row);
    // An unchanged value is neither checked nor applied, even when it lies outside its range.
    if (value == row.shown) continue;
    std::string error;
    if (reencoder::OutsideRange(row.setting, value, error) ||
        !reencoder::ValidateEncoderSetting(entry->encoder, row.setting.name, value, error)) {
      // Checking stops at the first refused row: later rows are not checked and nothing is
      // applied.
      Refuse(row, row.setting.name + ": " + value + " is refused: " + error);
      return;
    }
    changed.emplace_back(row.setting.name, value);
  }
  // Values each option takes may still keep the encoder from starting (a
  // preset name it does not know): the encoder is opened with the session's
  // values and the changed ones before they are kept.
  if (!changed.empty()) {
    std::vector<std::pair<std::string, std::string>> all;
    // Builds the full set: first the session values whose option is not among the changes, then
    // the changes appended at the end.
    for (const auto& [option, value] : catalog_.CompressorSettingValues(kind_, name_)) {
      bool replaced = false;
      for (const auto& change : changed) replaced = replaced || change.first == option;
      if (!replaced) all.emplace_back(option, value);
    }
    all.insert(all.end(), changed.begin(), changed.end());
    std::string error;
    if (!reencoder::EncoderOpensWith(entry->encoder, all, error)) {
      const Row* first = nullptr;
      for (const Row& row : rows_) {
        // The focus goes to the row of the first changed option. `changed` is non-empty only when
        // some row exists, so rows_.front() exists as a fallback.
        if (!first && row.setting.name == changed.front().first) first = &row;
      }
      Refuse(first ? *first : rows_.front(), error);
      return;
    }
  }
  for (const auto& [option, value] : changed) {
    std::string error;
    // The changes are written only here, after both the per-value checks and the encoder open have
    // passed.
    catalog_.SetCompressorSetting(kind_, name_, option, value, error);
  }
  // Clears a refusal left from an earlier OK, so that problem() reads empty afterwards.
  lbProblem_->hide();
  QDialog::accept();
}

}  // namespace qs
