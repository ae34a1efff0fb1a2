// The generic modification dialog: one row of controls per field of the
// kind, laid out from the table below.
#include "app/filters/filter_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <span>
#include <string_view>
#include <type_traits>
#include <variant>
#include "app/filters/dialog_buttons.h"

namespace qs {

// One control of a dialog. Track bars get a caption line above them and
// their value label beside them; spin edits a caption label before them.
// Controls with the same `row` stand side by side.
struct FilterControlLayout {
  // kRadioRow creates one radio button per allowed value of the field; each other type creates a
  // single control.
  enum class Type { kTrackBar, kSpinEdit, kCheckBox, kRadioRow };
  // Looked up by name among the kind's fields. Build silently drops a control whose field the kind
  // lacks.
  std::string_view field;
  Type type;
  const char* caption;
  // The control's object name. For a radio row it is a prefix, and each button appends its value's
  // decimal text to it.
  const char* name;
  // Names the value label beside a track bar; other types ignore it.
  const char* value_label = nullptr;
  // Only non-track-bar controls use this: consecutive controls with the same row share one
  // horizontal line.
  int row = 0;
  // The spin edit's single step; other types ignore it.
  int step = 1;
};

namespace {

using ControlLayout = FilterControlLayout;

// A kind either lists controls, or lists none and gives a text; text-only dialogs show just the
// text with OK and Cancel.
struct DialogLayout {
  FilterKind kind;
  std::span<const ControlLayout> controls;
  const char* text = nullptr;  // the explanation of a dialog without settings
};

using T = ControlLayout::Type;
constexpr ControlLayout kDenoise[] = {{"level", T::kTrackBar, "Level", "tbDenoise", "lbDenoise"}};
constexpr ControlLayout kDeinterlace[] = {
    {"threshold", T::kTrackBar, "Threshold", "tbDeinterlace", "lbDeinterlace"}};
constexpr ControlLayout kBlur[] = {{"level", T::kTrackBar, "Level", "tbBlur", "lbBlur"}};
// Shared by three kinds. The row values have no effect, because each track bar always takes its
// own lines.
constexpr ControlLayout kThresholdStrength[] = {
    {"threshold", T::kTrackBar, "Threshold", "tbThreshold", "lbThreshold", 0},
    {"strength", T::kTrackBar, "Strength", "tbStrength", "lbStrength", 1},
};
constexpr ControlLayout kUnDup[] = {
    {"threshold", T::kTrackBar, "Threshold", "tbAnimeUnDup", "lbUnDup"}};
constexpr ControlLayout kFlip[] = {
    {"vertical", T::kCheckBox, "Flip Vertical", "cbFlipVertical", nullptr, 0},
    {"horizontal", T::kCheckBox, "Flip Horizontal", "cbFlipHorizontal", nullptr, 1},
};
// A single radio row whose buttons come from the angle field's allowed values.
constexpr ControlLayout kRotate[] = {{"angle", T::kRadioRow, "Angle", "cb"}};
// Each check box shares its row with its frame count, so fade in and fade out each get one line.
constexpr ControlLayout kFade[] = {
    {"fade_in", T::kCheckBox, "FadeIn", "cbFadeIn", nullptr, 0},
    {"fade_in_frames", T::kSpinEdit, "Frames", "edFadeIn", nullptr, 0},
    {"fade_out", T::kCheckBox, "FadeOut", "cbFadeOut", nullptr, 1},
    {"fade_out_frames", T::kSpinEdit, "Frames", "edFadeout", nullptr, 1},
};
// Two margins per line, each stepping by kPaddingStep.
constexpr ControlLayout kPadding[] = {
    {"top", T::kSpinEdit, "Top", "edPadTop", nullptr, 0, kPaddingStep},
    {"bottom", T::kSpinEdit, "Bottom", "edPadBottom", nullptr, 0, kPaddingStep},
    {"left", T::kSpinEdit, "Left", "edPadLeft", nullptr, 1, kPaddingStep},
    {"right", T::kSpinEdit, "Right", "edPadRight", nullptr, 1, kPaddingStep},
};

using K = FilterKind;
// FindDialog takes the first entry that matches. A kind absent here makes HasFilterDialog false.
const DialogLayout kDialogs[] = {
    {K::kDenoise, kDenoise},
    {K::kDeinterlace, kDeinterlace},
    {K::kBlur, kBlur},
    {K::kSharpen, kThresholdStrength},
    {K::kAnimeUnDup, kUnDup},
    {K::kAnimeSmooth, kThresholdStrength},
    {K::kAnimeSharpen, kThresholdStrength},
    {K::kFlip, kFlip},
    {K::kRotate, kRotate},
    {K::kFadeInOut, kFade},
    {K::kPadding, kPadding},
    {K::kGreyscale, {}, "Simple greyscale filter."},
    {K::kReverse, {}, "Simple reverse filter."},
    {K::kAutoCrop,
     {},
     "AutoCrop is a filter that automatically crops the black borders from a clip."},
};

const DialogLayout* FindDialog(FilterKind kind) {
  for (const DialogLayout& dialog_def : kDialogs)
    if (dialog_def.kind == kind) return &dialog_def;
  return nullptr;
}

}  // namespace

// A FilterDialog built for an absent kind still works, but it shows only OK and Cancel.
bool HasFilterDialog(FilterKind kind) {
  return FindDialog(kind) != nullptr;
}

// The caption is converted with an explicit length, because a string_view need not end in a null.
// Build must run before the size constraint, since layout() stays null until Build creates the
// outer layout.
FilterDialog::FilterDialog(FilterKind kind, QWidget* parent) : QDialog(parent), kind_(kind) {
  setWindowTitle(QString::fromUtf8(KindInfo(kind).dialog_caption.data(),
                                   static_cast<int>(KindInfo(kind).dialog_caption.size())));
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  Build();
  layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void FilterDialog::Build() {
  auto* outer = new QVBoxLayout(this);
  const DialogLayout* dialog_def = FindDialog(kind_);
  if (dialog_def && dialog_def->text) {
    auto* text = new QLabel(dialog_def->text, this);
    text->setWordWrap(true);
    text->setMinimumWidth(260);
    outer->addWidget(text);
  }
  const FilterKindInfo& info = KindInfo(kind_);
  QHBoxLayout* row_layout = nullptr;  // the row the next control may join
  int current_row = -1;
  for (const ControlLayout& control_def :
       dialog_def ? dialog_def->controls : std::span<const ControlLayout>{}) {
    const FilterFieldInfo* field = FindField(info, control_def.field);
    if (!field) continue;
    // A track bar always starts new lines and clears row_layout, so the next row control opens a
    // fresh line even when its row number matches the one before.
    if (control_def.type == T::kTrackBar) {
      controls_.push_back(AddTrackBar(outer, control_def, field));
      row_layout = nullptr;
      continue;
    }
    // A new line starts when the row number changes or after a track bar. kFade's rows 0, 0, 1, 1
    // give two lines, each a check box with its spin edit.
    if (control_def.row != current_row || !row_layout) {
      row_layout = new QHBoxLayout;
      outer->addLayout(row_layout);
      current_row = control_def.row;
    }
    controls_.push_back(AddRowControl(row_layout, control_def, field));
  }
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  AddOkCancelButtons(this, buttons);
  outer->addLayout(buttons);
}

// The range comes from the field's min and max, narrowed to int. Using the label as the
// connection's context ends the connection if the label is destroyed.
FilterDialog::Control FilterDialog::AddTrackBar(QVBoxLayout* outer,
                                                const FilterControlLayout& layout,
                                                const FilterFieldInfo* field) {
  Control control;
  control.field = field;
  const QString caption = layout.caption;
  outer->addWidget(new QLabel(caption, this));
  auto* row_layout = new QHBoxLayout;
  outer->addLayout(row_layout);
  control.track_bar = new QSlider(Qt::Horizontal, this);
  control.track_bar->setObjectName(layout.name);
  control.track_bar->setAccessibleName(caption);
  control.track_bar->setRange(static_cast<int>(field->min), static_cast<int>(field->max));
  control.track_bar->setMinimumWidth(220);
  control.value_label = new QLabel(this);
  control.value_label->setObjectName(layout.value_label);
  control.value_label->setAccessibleName(caption + " value");
  control.value_label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  control.value_label->setAlignment(Qt::AlignCenter);
  control.value_label->setMinimumWidth(40);
  QLabel* value_label = control.value_label;
  connect(control.track_bar, &QSlider::valueChanged, value_label,
          [value_label](int value) { value_label->setText(QString::number(value)); });
  row_layout->addWidget(control.track_bar);
  row_layout->addWidget(control.value_label);
  return control;
}

// Fills only the member for its type. Load and Result tell controls apart by which pointer is set,
// and treat a control with none of these set as a radio row.
FilterDialog::Control FilterDialog::AddRowControl(QHBoxLayout* row_layout,
                                                  const FilterControlLayout& layout,
                                                  const FilterFieldInfo* field) {
  Control control;
  control.field = field;
  const QString caption = layout.caption;
  switch (layout.type) {
    case T::kSpinEdit: {
      auto* label = new QLabel(caption, this);
      control.spin_edit = new QSpinBox(this);
      control.spin_edit->setObjectName(layout.name);
      control.spin_edit->setAccessibleName(caption);
      control.spin_edit->setRange(static_cast<int>(field->min), static_cast<int>(field->max));
      control.spin_edit->setSingleStep(layout.step);
      label->setBuddy(control.spin_edit);
      row_layout->addWidget(label);
      row_layout->addWidget(control.spin_edit);
      break;
    }
    case T::kCheckBox:
      control.check_box = new QCheckBox(caption, this);
      control.check_box->setObjectName(layout.name);
      row_layout->addWidget(control.check_box);
      break;
    case T::kRadioRow: {
      auto* group = new QButtonGroup(this);
      // Radios are pushed in the order of field->allowed, and Load and Result pair them with
      // values by index. The QButtonGroup makes them mutually exclusive.
      for (std::int64_t value : field->allowed) {
        auto* radio = new QRadioButton(QString::number(value), this);
        radio->setObjectName(QString(layout.name) + QString::number(value));
        group->addButton(radio);
        row_layout->addWidget(radio);
        control.radios.push_back(radio);
      }
      break;
    }
    // Build sends track bars to AddTrackBar, so this case only completes the switch.
    case T::kTrackBar:
      break;
  }
  return control;
}

// A new filter shows each field's dialog default, and a stored one shows its saved value. Values
// are clamped to the control's range: a stored 150 on a 0..100 track bar shows 100, and Result
// then saves 100.
void FilterDialog::Load(const cl_Filter& filter) {
  filter_ = filter;
  for (Control& control : controls_) {
    const std::int64_t value = filter.is_new != 0 ? control.field->dialog_default
                                                  : GetFieldNumber(filter, control.field->ref);
    if (control.track_bar) {
      control.track_bar->setValue(static_cast<int>(std::clamp<std::int64_t>(
          value, control.track_bar->minimum(), control.track_bar->maximum())));
      // setValue emits nothing when the value is unchanged, so the label is set directly.
      control.value_label->setText(QString::number(control.track_bar->value()));
    } else if (control.spin_edit) {
      control.spin_edit->setValue(static_cast<int>(std::clamp<std::int64_t>(
          value, control.spin_edit->minimum(), control.spin_edit->maximum())));
    } else if (control.check_box) {
      control.check_box->setChecked(value != 0);
    } else {
      // A stored value that is none of the buttons leaves the choice as it was.
      const auto& allowed = control.field->allowed;
      for (std::size_t i = 0; i < allowed.size() && i < control.radios.size(); ++i)
        if (allowed[i] == value) control.radios[i]->setChecked(true);
    }
  }
}

// Starting from the loaded filter keeps fields without a control as they were. Each control's
// value is then written back through its field reference.
cl_Filter FilterDialog::Result() const {
  cl_Filter result = filter_;
  for (const Control& control : controls_) {
    std::int64_t value = 0;
    if (control.track_bar) {
      value = control.track_bar->value();
    } else if (control.spin_edit) {
      value = control.spin_edit->value();
    } else if (control.check_box) {
      value = control.check_box->isChecked() ? 1 : 0;
    } else {
      // Starting from the stored value leaves the field unchanged when no button is checked.
      value = GetFieldNumber(result, control.field->ref);
      const auto& allowed = control.field->allowed;
      for (std::size_t i = 0; i < allowed.size() && i < control.radios.size(); ++i)
        if (control.radios[i]->isChecked()) value = allowed[i];
    }
    SetFieldNumber(result, control.field->ref, value);
  }
  // The description is rebuilt from the final values, so it matches what was stored.
  result.description = ComposeDescription(result);
  return result;
}

}  // namespace qs
