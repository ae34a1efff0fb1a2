// The small dialogs that set one modification's values (denoise, sharpen,
// flip, padding, ...), one window per kind, built from the kind table's
// fields, ranges and defaults plus a short table of captions and control
// names per kind.
//
// A dialog takes a member and gives one back: Show loads the controls (the
// new-filter defaults when `is_new` is not 0, else the stored values) and
// Result writes them into a copy and composes its description. It never
// touches a file's list; the commands do that.
//
// Threads: main thread only.
#pragma once

#include <QDialog>
#include <vector>

#include "filters/filter.h"

class QAbstractButton;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QSlider;
class QSpinBox;
class QVBoxLayout;

namespace qs {

struct FilterControlLayout;  // one control of a dialog's layout table

// The kinds that FilterDialog serves (every kind but logo, edit and subtitle).
bool HasFilterDialog(FilterKind kind);

class FilterDialog : public QDialog {
  Q_OBJECT
 public:
  FilterDialog(FilterKind kind, QWidget* parent = nullptr);

  FilterKind kind() const { return kind_; }
  // FormShow: the controls take the member's values (or the defaults for a
  // new member); the member is kept to build the result from.
  void Load(const cl_Filter& filter);
  // The member loaded, with the controls' values and its description.
  cl_Filter Result() const;

 private:
  struct Control {
    const FilterFieldInfo* field = nullptr;
    QSlider* track_bar = nullptr;
    QLabel* value_label = nullptr;
    QSpinBox* spin_edit = nullptr;
    QCheckBox* check_box = nullptr;
    std::vector<QAbstractButton*> radios;  // one per allowed value
  };
  void Build();
  // A track bar takes two lines: its caption, then the bar and its value.
  Control AddTrackBar(QVBoxLayout* outer, const FilterControlLayout& layout,
                      const FilterFieldInfo* field);
  // Spin edits, check boxes and radio buttons share rows.
  Control AddRowControl(QHBoxLayout* row, const FilterControlLayout& layout,
                        const FilterFieldInfo* field);

  FilterKind kind_;
  cl_Filter filter_;
  std::vector<Control> controls_;
};

}  // namespace qs
