// The building blocks of the preset editor's pages: a page is a grid of
// rows "label  control(s)" whose names, labels and lists come from the
// output-format table's controls. Used by the page builders only.
//
// Threads: main thread only.
#pragma once

#include <QString>
#include <initializer_list>
#include <string_view>

#include "app/preset_controls.h"
#include "presets/preset_model.h"

class QComboBox;
class QWidget;

namespace qs {

QString ToQString(std::string_view text);

const EditorPage& PageOf(OutputFormatCode code);
const EditorControl& ControlOf(const EditorPage& table, EditorField field);
// The control's accessible name: its own where the table gives one, else its label.
QString AccessibleName(const EditorControl& row);

QComboBox* ListCombo(const EditorList& list, const QString& name, const QString& label,
                     QWidget* parent);

// An empty page named after the table, with its grid.
QWidget* MakePage(const EditorPage& table, QWidget* parent);
// Adds a row "label  control(s)" to the page's grid; the label is the first
// control's buddy.
void AddRow(QWidget* page, const QString& label_text, std::initializer_list<QWidget*> controls);
// Lets the rows keep their height when the page grows.
void FinishPage(QWidget* page);

// The size combo and its edits: with a companion infix ("MP4") the edits
// "edMP4Width" and "edMP4Height" and the label "lbMP4X"; without one the
// list is fixed and has no edits.
SizeControls MakeSize(const EditorControl& row, QWidget* page, bool hide_edits = false);

}  // namespace qs
