// The WMV page: an internal profile, an external profile file, or custom
// values (size, quality, bit rates, channels), chosen by radio buttons.
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <string>
#include <vector>

#include "app/path_text.h"
#include "app/preset_editor_pages.h"
#include "app/preset_page_grid.h"

namespace qs {
namespace {

// Creates a radio button in `group`, so the three options exclude each other; the visible text
// also serves as its accessible name.
QRadioButton* AddOptionButton(QButtonGroup* group, const QString& text, const QString& name,
                              QWidget* page) {
  auto* button = new QRadioButton(text, page);
  button->setObjectName(name);
  button->setAccessibleName(text);
  group->addButton(button);
  return button;
}

// The three options, each with the controls only it uses beside or below it.
void AddOptionRows(WmvPage& p, const std::vector<std::string>& profile_names) {
  // The page must already carry a QGridLayout, which MakePage gives it; each option goes on the
  // row after the last one used, as read from rowCount.
  auto* grid = static_cast<QGridLayout*>(p.page->layout());
  auto* group = new QButtonGroup(p.page);
  p.profile = AddOptionButton(group, "Profile", "rbWMVProfile", p.page);
  p.profiles = new QComboBox(p.page);
  p.profiles->setObjectName("cbWMVProfiles");
  p.profiles->setAccessibleName("Profile name");
  for (const std::string& name : profile_names) p.profiles->addItem(QString::fromStdString(name));
  // With no profile names the combo has no selection (-1), which TakeWmv reads as "use the custom
  // values" even while the Profile option is checked.
  p.profiles->setCurrentIndex(p.profiles->count() > 0 ? 0 : -1);
  // Profile is the checked option until ShowWmv loads a record.
  p.profile->setChecked(true);
  int row = grid->rowCount();
  grid->addWidget(p.profile, row, 0);
  grid->addWidget(p.profiles, row, 1);

  p.external = AddOptionButton(group, "External profile", "rbWMVExternal", p.page);
  p.external_file = new QLineEdit(p.page);
  p.external_file->setObjectName("edWMVExtrenal");
  p.external_file->setAccessibleName("External profile file");
  p.browse = new QToolButton(p.page);
  p.browse->setText("...");
  p.browse->setObjectName("btWMVExternalBrowse");
  p.browse->setAccessibleName("Choose external profile file");
  QLineEdit* file = p.external_file;
  // The lambda keeps only the edit, not the page struct: the dialog opens at the path already
  // typed, parented to the edit's window, and a cancelled dialog (empty path) leaves the text as
  // it was.
  QObject::connect(p.browse, &QToolButton::clicked, p.page, [file] {
    const QString path =
        QFileDialog::getOpenFileName(file->window(), QString(), file->text(), "All files (*)");
    if (!path.isEmpty()) file->setText(path);
  });
  row = grid->rowCount();
  // The option button spans both columns; the edit and its browse button share the next row, and
  // the edit takes the spare width.
  grid->addWidget(p.external, row, 0, 1, 2);
  auto* file_line = new QHBoxLayout;
  file_line->addWidget(p.external_file, 1);
  file_line->addWidget(p.browse);
  grid->addLayout(file_line, row + 1, 0, 1, 2);

  p.custom = AddOptionButton(group, "Custom", "rbWMVCustom", p.page);
  grid->addWidget(p.custom, grid->rowCount(), 0, 1, 2);
}

// The quality slider with its value beside it.
void AddQualityRow(WmvPage& p, const EditorControl& quality) {
  p.quality = new QSlider(Qt::Horizontal, p.page);
  p.quality->setObjectName(ToQString(quality.name));
  p.quality->setAccessibleName(AccessibleName(quality));
  p.quality->setRange(0, 100);
  p.quality_value = new QLabel(p.page);
  p.quality_value->setObjectName("lbWMVQuality");
  // The label is sized for its widest text, "100", plus 4 pixels, so the row does not shift as the
  // value changes.
  p.quality_value->setMinimumWidth(p.quality_value->fontMetrics().horizontalAdvance("100") + 4);
  QLabel* value = p.quality_value;
  QObject::connect(p.quality, &QSlider::valueChanged, p.page,
                   [value](int quality) { value->setText(QString::number(quality)); });
  // setValue emits valueChanged only when the value differs from the slider's current 0, so an
  // initial value of 0 would leave the label empty; the text is therefore set directly as well.
  p.quality->setValue(quality.initial);
  value->setText(QString::number(quality.initial));
  AddRow(p.page, ToQString(quality.label), {p.quality, p.quality_value});
}

// The custom values, enabled with the custom option.
void AddCustomRows(WmvPage& p, const EditorPage& table) {
  const EditorControl& size = ControlOf(table, EditorField::kSize);
  // The combo, width edit, "x" label and height edit go on one row, and the combo stretches.
  p.size = MakeSize(size, p.page, /*hide_edits=*/true);
  AddRow(p.page, ToQString(size.label), {p.size.combo, p.size.width, p.size.x, p.size.height});

  AddQualityRow(p, ControlOf(table, EditorField::kQuality));

  const EditorControl& video_bitrate = ControlOf(table, EditorField::kVideoBitrate);
  p.video_bitrate = MakeNumberEdit(video_bitrate.initial, ToQString(video_bitrate.name),
                                   AccessibleName(video_bitrate), p.page);
  AddRow(p.page, ToQString(video_bitrate.label), {p.video_bitrate});
  const EditorControl& audio_bitrate = ControlOf(table, EditorField::kAudioBitrate);
  p.audio_bitrate = MakeNumberEdit(audio_bitrate.initial, ToQString(audio_bitrate.name),
                                   AccessibleName(audio_bitrate), p.page);
  AddRow(p.page, ToQString(audio_bitrate.label), {p.audio_bitrate});
  const EditorControl& channels = ControlOf(table, EditorField::kChannels);
  p.channels = ListCombo(channels.list, ToQString(channels.name), AccessibleName(channels), p.page);
  AddRow(p.page, ToQString(channels.label), {p.channels});
}

}  // namespace

// Builds the rows in this order: options, then custom values, then the stretch row. FinishPage
// must come last so that its stretch sits below every row.
WmvPage BuildWmvPage(const std::vector<std::string>& profile_names, QWidget* parent) {
  const EditorPage& table = PageOf(OutputFormatCode::kWmv);
  WmvPage p;
  p.page = MakePage(table, parent);
  AddOptionRows(p, profile_names);
  AddCustomRows(p, table);
  FinishPage(p.page);

  // The lambda copies `p` only after every control exists, so the copy holds all the pointers
  // WmvOptionChanged reads; toggling any option updates which controls are enabled.
  for (QRadioButton* button : {p.profile, p.external, p.custom}) {
    QObject::connect(button, &QRadioButton::toggled, p.page, [p] { WmvOptionChanged(p); });
  }
  // Applies the starting Profile choice: the profile combo is enabled, and the external file and
  // custom values are disabled.
  WmvOptionChanged(p);
  return p;
}

void ShowWmv(const WmvPage& page, const cl_WMV& record) {
  // Only one radio button is set; checking it unchecks the others through their shared group.
  switch (ProfileKind(record)) {
    case WmvProfileKind::kInternal:
      page.profile->setChecked(true);
      break;
    case WmvProfileKind::kExternal:
      page.external->setChecked(true);
      break;
    case WmvProfileKind::kCustom:
      page.custom->setChecked(true);
      break;
  }
  // Every field is filled whatever the option, so switching options in the editor shows the
  // record's stored values for each one.
  page.external_file->setText(PathToQString(record.profile_file));
  SelectText(page.profiles, record.profile_name);
  ShowSize(page.size, record.width, record.height, record.original_size);
  page.quality->setValue(record.video_quality);
  SetNumber(page.video_bitrate, record.video_bitrate);
  SetNumber(page.audio_bitrate, record.audio_bitrate);
  SelectNumber(page.channels, record.audio_channels);
  // Called even when the checked option did not change, since then no toggled signal runs it.
  WmvOptionChanged(page);
}

void TakeWmv(const WmvPage& page, cl_WMV& record) {
  // Each branch sets profile_type only; fields of the options not chosen (profile_name,
  // profile_file) keep their values in the record.
  if (page.profile->isChecked()) {
    if (page.profiles->currentIndex() >= 0) {
      record.profile_name = page.profiles->currentText().toStdString();
      record.profile_type = "internal";
    } else {
      // No internal profile to name: the custom values are used instead.
      record.profile_type = "custom";
    }
  } else if (page.external->isChecked()) {
    record.profile_file = PathFromQString(page.external_file->text());
    record.profile_type = "external";
  } else {
    record.profile_type = "custom";
  }
  // The custom values are taken in every case, so they are kept even when a profile is chosen.
  TakeSize(page.size, record.width, record.height, record.original_size);
  record.video_quality = page.quality->value();
  record.video_bitrate = NumberOf(page.video_bitrate);
  record.audio_bitrate = NumberOf(page.audio_bitrate);
  TakeNumber(page.channels, record.audio_channels);
}

void WmvOptionChanged(const WmvPage& page) {
  // Each option's controls are enabled only while that option is checked; with External checked,
  // for example, only the file edit and browse button are enabled.
  page.profiles->setEnabled(page.profile->isChecked());
  page.external_file->setEnabled(page.external->isChecked());
  page.browse->setEnabled(page.external->isChecked());
  const bool custom = page.custom->isChecked();
  for (QWidget* widget : std::initializer_list<QWidget*>{
           page.size.combo, page.size.width, page.size.height, page.quality, page.video_bitrate,
           page.audio_bitrate, page.channels}) {
    widget->setEnabled(custom);
  }
}

}  // namespace qs
