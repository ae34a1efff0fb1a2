// How the preset editor's controls show and take preset fields: combos that
// keep their selection when a stored text is not among their items, whole
// number edits, and the size rule (a size combo with its width and height
// edits).
//
// Threads: main thread only.
#pragma once

#include <QString>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class QComboBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace qs {

// Selects the item equal to `text`; with no such item the combo keeps its
// current selection.
void SelectText(QComboBox* combo, const std::string& text);
// The same with a number in decimal; 0 selects "Original" where it is listed.
void SelectNumber(QComboBox* combo, std::int32_t number);
// With a selection, `field` gets the selected text; otherwise it keeps its value.
void TakeText(const QComboBox* combo, std::string& field);
// With a selection, `field` gets the selected text read as a whole number
// ("Original" as 0).
void TakeNumber(const QComboBox* combo, std::int32_t& field);

// A non-editable combo with `items`, showing `initial` (no selection when
// `initial` is not an item).
QComboBox* MakeListCombo(std::span<const std::string_view> items, std::string_view initial,
                         const QString& object_name, const QString& accessible_name,
                         QWidget* parent);
// An edit for whole numbers, showing `initial`.
QLineEdit* MakeNumberEdit(int initial, const QString& object_name, const QString& accessible_name,
                          QWidget* parent);
void SetNumber(QLineEdit* edit, std::int32_t number);
// The edit's whole number; an empty or partial text ("-") gives 0.
std::int32_t NumberOf(const QLineEdit* edit);
// Why the edit's number cannot be stored (it does not fit the preset's
// 32-bit field), named by the edit's accessible name; empty when it can.
QString NumberRangeProblem(const QLineEdit* edit);

// A size combo with its edits. Lists with "Original" and "Custom" take any
// size; the fixed lists of the portable players take only their items.
struct SizeControls {
  QComboBox* combo = nullptr;
  QLineEdit* width = nullptr;  // null on the fixed lists
  QLabel* x = nullptr;
  QLineEdit* height = nullptr;
  bool hide_edits = false;  // the edits are hidden rather than disabled off "Custom"

  bool free_size() const { return width != nullptr; }
};

// "640 x 480" for 640 and 480.
QString SizeItemText(std::int32_t width, std::int32_t height);

// Shows a size: "Original" when `original_size`, else the listed item for
// the size, else "Custom" (the fixed lists: no selection). Then runs the
// size-change handling.
void ShowSize(const SizeControls& size, std::int32_t width, std::int32_t height,
              bool original_size);
// Takes the size shown into the three fields.
void TakeSize(const SizeControls& size, std::int32_t& width, std::int32_t& height,
              bool& original_size);
// The edits are enabled (or, with hide_edits, visible) exactly on "Custom".
void SizeChanged(const SizeControls& size);

}  // namespace qs
