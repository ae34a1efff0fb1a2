/*
 * Moves preset values between the editor's combos and line edits, leaving a field unchanged when
 * its control has nothing to give. Combos are matched by exact, case-sensitive text, and numbers
 * go through WholeNumber, which gives 0 for text that is not an int. The size helpers treat a
 * SizeControls with width edits as a free list ("Original", "Custom" and listed sizes) and one
 * without as a fixed list. ShowSize ends with SizeChanged, so the edits follow the selection.
 */
#include "app/preset_controls.h"

#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <limits>

namespace qs {
namespace {

constexpr const char* kOriginal = "Original";
constexpr const char* kCustom = "Custom";

// The explicit length is needed because a string_view need not end in NUL.
QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int FindExact(const QComboBox* combo, const QString& text) {
  return combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
}

// The text before the first blank.
QString FirstWord(const QString& text) {
  const qsizetype blank = text.indexOf(' ');
  return blank < 0 ? text : text.left(blank);
}

// A whole number of a text, 0 when it is none.
std::int32_t WholeNumber(const QString& text) {
  bool ok = false;
  // toInt also fails past the int range, so "99999999999", "-" and "Original" all give 0.
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : 0;
}

}  // namespace

void SelectText(QComboBox* combo, const std::string& text) {
  const int index = FindExact(combo, QString::fromStdString(text));
  if (index >= 0) combo->setCurrentIndex(index);
}

void SelectNumber(QComboBox* combo, std::int32_t number) {
  // In the lists that offer it, "Original" stands for 0: the source's value.
  if (number == 0 && FindExact(combo, kOriginal) >= 0) {
    combo->setCurrentIndex(FindExact(combo, kOriginal));
    return;
  }
  // With no matching item the combo keeps its selection; in a list without "Original", 0 looks for
  // an item "0".
  SelectText(combo, std::to_string(number));
}

void TakeText(const QComboBox* combo, std::string& field) {
  // Index -1 leaves the field untouched, so a stored text that the list lacks survives a show and
  // a take.
  if (combo->currentIndex() >= 0) field = combo->currentText().toStdString();
}

void TakeNumber(const QComboBox* combo, std::int32_t& field) {
  if (combo->currentIndex() >= 0) field = WholeNumber(combo->currentText());
}

QComboBox* MakeListCombo(std::span<const std::string_view> items, std::string_view initial,
                         const QString& object_name, const QString& accessible_name,
                         QWidget* parent) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(object_name);
  combo->setAccessibleName(accessible_name);
  combo->setEditable(false);
  for (std::string_view item : items) combo->addItem(ToQString(item));
  // findText gives -1 for an unlisted `initial`, which leaves the combo with no selection.
  combo->setCurrentIndex(FindExact(combo, ToQString(initial)));
  return combo;
}

QLineEdit* MakeNumberEdit(int initial, const QString& object_name, const QString& accessible_name,
                          QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(object_name);
  edit->setAccessibleName(accessible_name);
  // Whole numbers only; the field's own range is checked when the preset
  // is saved (NumberRangeProblem), with the reason shown.
  edit->setValidator(
      new QIntValidator(std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), edit));
  SetNumber(edit, initial);
  return edit;
}

void SetNumber(QLineEdit* edit, std::int32_t number) {
  edit->setText(QString::number(number));
}

std::int32_t NumberOf(const QLineEdit* edit) {
  return WholeNumber(edit->text());
}

QString NumberRangeProblem(const QLineEdit* edit) {
  // Compiled once; it accepts only an optional minus and digits after trimming, so text that is
  // not a whole number counts as no problem.
  static const QRegularExpression kWholeNumber("^-?[0-9]+$");
  const QString text = edit->text().trimmed();
  // An empty or partial text stands for 0.
  if (!kWholeNumber.match(text).hasMatch()) return QString();
  bool ok = false;
  // Example: "3000000000" parses but exceeds 2147483647 and falls through to the message; text too
  // long even for 64 bits fails toLongLong and gets the message too.
  const qlonglong value = text.toLongLong(&ok);
  if (ok && value >= std::numeric_limits<std::int32_t>::min() &&
      value <= std::numeric_limits<std::int32_t>::max()) {
    return QString();
  }
  // The two-string arg fills %1 and %2 at once; the two numeric args then fill %3 and %4.
  return QString("%1: %2 is out of range (%3 to %4)")
      .arg(edit->accessibleName(), text)
      .arg(std::numeric_limits<std::int32_t>::min())
      .arg(std::numeric_limits<std::int32_t>::max());
}

QString SizeItemText(std::int32_t width, std::int32_t height) {
  return QString::number(width) + " x " + QString::number(height);
}

void ShowSize(const SizeControls& size, std::int32_t width, std::int32_t height,
              bool original_size) {
  // Free lists get the numbers in their edits first, so "Custom" shows them; 720 and 576 with no
  // "720 x 576" item select "Custom".
  if (size.free_size()) {
    SetNumber(size.width, width);
    SetNumber(size.height, height);
    int index =
        FindExact(size.combo, original_size ? QString(kOriginal) : SizeItemText(width, height));
    if (index < 0) index = FindExact(size.combo, kCustom);
    size.combo->setCurrentIndex(index);
  } else {
    // Fixed lists have no "Original": an original size, or a size that is not listed, leaves no
    // selection.
    size.combo->setCurrentIndex(original_size ? -1
                                              : FindExact(size.combo, SizeItemText(width, height)));
  }
  SizeChanged(size);
}

void TakeSize(const SizeControls& size, std::int32_t& width, std::int32_t& height,
              bool& original_size) {
  const QString item = size.combo->currentText();
  // A fixed list with no selection has nothing to give, so all three fields keep their values.
  if (size.combo->currentIndex() < 0) {
    if (!size.free_size()) return;
  }
  // With "Original" the edits still give the width and height, so the last custom numbers are
  // stored next to the flag.
  if (size.free_size() && (item == kCustom || item == kOriginal)) {
    original_size = item == kOriginal;
    width = NumberOf(size.width);
    height = NumberOf(size.height);
    return;
  }
  if (size.combo->currentIndex() < 0) {
    // A free size list without a selection: the edits hold the size.
    original_size = false;
    width = NumberOf(size.width);
    height = NumberOf(size.height);
    return;
  }
  original_size = false;
  // A listed item reads "W x H": "640 x 480" gives 640 from the text before the blank and 480 from
  // the text after " x ".
  width = WholeNumber(FirstWord(item));
  const qsizetype by = item.indexOf(" x ");
  height = by < 0 ? 0 : WholeNumber(item.mid(by + 3));
}

void SizeChanged(const SizeControls& size) {
  if (!size.free_size()) return;
  const bool custom = size.combo->currentText() == kCustom;
  // The "x" label follows the two edits, so the whole row shows, hides or greys as one.
  for (QWidget* widget : {static_cast<QWidget*>(size.width), static_cast<QWidget*>(size.x),
                          static_cast<QWidget*>(size.height)}) {
    // hide_edits chooses between hiding and disabling; either way the edits accept input only on
    // "Custom".
    if (size.hide_edits) {
      widget->setVisible(custom);
    } else {
      widget->setEnabled(custom);
    }
  }
}

}  // namespace qs
