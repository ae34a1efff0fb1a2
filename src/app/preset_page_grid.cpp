/*
 * Builds preset editor pages as two-column grids. MakePage creates the page and its QGridLayout,
 * AddRow appends a label and its controls below the rows already there, and FinishPage adds a
 * stretching empty row after the last one. Names, labels and lists come from the output-format
 * table's entries, found through PageOf and ControlOf.
 */
#include "app/preset_page_grid.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace qs {

QString ToQString(std::string_view text) {
  // The explicit length means the view need not end in a NUL.
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const EditorPage& PageOf(OutputFormatCode code) {
  // The format must be in the table, because the result of FindOutputFormat is dereferenced
  // without a check.
  return FindOutputFormat(code)->editor;
}

QComboBox* ListCombo(const EditorList& list, const QString& name, const QString& label,
                     QWidget* parent) {
  return MakeListCombo(list.items, list.initial, name, label, parent);
}

QWidget* MakePage(const EditorPage& table, QWidget* parent) {
  auto* page = new QWidget(parent);
  page->setObjectName(ToQString(table.page));
  auto* grid = new QGridLayout(page);
  // Column 1, which holds the controls, takes all extra width; the labels in column 0 keep their
  // own width.
  grid->setColumnStretch(1, 1);
  return page;
}

void AddRow(QWidget* page, const QString& label_text, std::initializer_list<QWidget*> controls) {
  auto* grid = static_cast<QGridLayout*>(page->layout());
  // `controls` must not be empty, because its first element becomes the label's buddy. A single
  // control sits alone in column 1; several share a box in which the first one stretches.
  const int row = grid->rowCount();
  auto* label = new QLabel(label_text, page);
  grid->addWidget(label, row, 0);
  label->setBuddy(*controls.begin());
  if (controls.size() == 1) {
    grid->addWidget(*controls.begin(), row, 1);
    return;
  }
  auto* line = new QHBoxLayout;
  line->setSpacing(4);
  for (QWidget* control : controls) line->addWidget(control, control == *controls.begin() ? 1 : 0);
  grid->addLayout(line, row, 1);
}

void FinishPage(QWidget* page) {
  auto* grid = static_cast<QGridLayout*>(page->layout());
  // The stretch row lies one past the last row, so any extra height goes below the rows.
  grid->setRowStretch(grid->rowCount(), 1);
}

const EditorControl& ControlOf(const EditorPage& table, EditorField field) {
  return *table.Find(field);
}

QString AccessibleName(const EditorControl& row) {
  return ToQString(row.accessible.empty() ? row.label : row.accessible);
}

SizeControls MakeSize(const EditorControl& row, QWidget* page, bool hide_edits) {
  SizeControls size;
  size.hide_edits = hide_edits;
  size.combo = ListCombo(row.list, ToQString(row.name), AccessibleName(row), page);
  // Without a companion infix only the combo is made.
  if (row.companion.empty()) return size;
  const QString infix = ToQString(row.companion);
  size.width = MakeNumberEdit(row.initial, "ed" + infix + "Width", "Width", page);
  size.height = MakeNumberEdit(row.initial_height, "ed" + infix + "Height", "Height", page);
  size.x = new QLabel("x", page);
  size.x->setObjectName("lb" + infix + "X");
  for (QLineEdit* edit : {size.width, size.height}) edit->setFixedWidth(48);
  // The lambda copies `size` after the edits exist; SizeChanged then runs once so the edits match
  // the combo's initial item.
  QObject::connect(size.combo, &QComboBox::currentIndexChanged, page,
                   [size] { SizeChanged(size); });
  SizeChanged(size);
  return size;
}

}  // namespace qs
