#include "app/preset_editor_pages.h"
#include "app/path_text.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QToolButton>
#include <utility>
#include <vector>

namespace qs {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const EditorPage& PageOf(OutputFormatCode code) {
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
  grid->setColumnStretch(1, 1);
  return page;
}

// Adds a row "label  control(s)" to the page's grid.
void AddRow(QWidget* page, const QString& label_text, std::initializer_list<QWidget*> controls) {
  auto* grid = static_cast<QGridLayout*>(page->layout());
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
  grid->setRowStretch(grid->rowCount(), 1);
}

const EditorControl& ControlOf(const EditorPage& table, EditorField field) {
  return *table.Find(field);
}

QString AccessibleName(const EditorControl& row) {
  return ToQString(row.accessible.empty() ? row.label : row.accessible);
}

// The size combo and its edits: with a companion infix ("MP4") the edits
// "edMP4Width" and "edMP4Height" and the label "lbMP4X"; without one the
// list is fixed and has no edits.
SizeControls MakeSize(const EditorControl& row, QWidget* page, bool hide_edits = false) {
  SizeControls size;
  size.hide_edits = hide_edits;
  size.combo = ListCombo(row.list, ToQString(row.name), AccessibleName(row), page);
  if (row.companion.empty()) return size;
  const QString infix = ToQString(row.companion);
  size.width = MakeNumberEdit(row.initial, "ed" + infix + "Width", "Width", page);
  size.height = MakeNumberEdit(row.initial_height, "ed" + infix + "Height", "Height", page);
  size.x = new QLabel("x", page);
  size.x->setObjectName("lb" + infix + "X");
  for (QLineEdit* edit : {size.width, size.height}) edit->setFixedWidth(48);
  QObject::connect(size.combo, &QComboBox::currentIndexChanged, page,
                   [size] { SizeChanged(size); });
  SizeChanged(size);
  return size;
}

QPushButton* SettingsButton(const QString& name, const QString& accessible, QWidget* page) {
  auto* button = new QPushButton("...", page);
  button->setObjectName(name);
  button->setAccessibleName(accessible);
  button->setToolTip(accessible);
  button->setFixedWidth(32);
  return button;
}

QComboBox* CompressorCombo(const std::vector<std::string>& names, const EditorControl& row,
                           QWidget* page) {
  auto* combo = new QComboBox(page);
  combo->setObjectName(ToQString(row.name));
  combo->setAccessibleName(AccessibleName(row));
  for (const std::string& name : names) combo->addItem(QString::fromStdString(name));
  combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
  return combo;
}

// The widgets of one control, added to the page as one row.
PageControl MakeControl(const OutputFormat& format, const EditorControl& row,
                        const CompressorNames& compressors, QWidget* page) {
  PageControl control;
  control.row = &row;
  const QString name = ToQString(row.name);
  const QString label = ToQString(row.label);
  switch (row.field) {
    case EditorField::kVideoCompressor:
    case EditorField::kAudioCompressor: {
      const bool video = row.field == EditorField::kVideoCompressor;
      control.combo = CompressorCombo(video ? compressors.video : compressors.audio, row, page);
      control.settings = SettingsButton(ToQString(row.companion), label + " settings", page);
      AddRow(page, label, {control.combo, control.settings});
      return control;
    }
    case EditorField::kVideoCodec:
    case EditorField::kAudioCodec: {
      const CodecList& list = row.field == EditorField::kVideoCodec ? format.video : format.audio;
      const std::vector<std::string_view> items = list.Items();
      control.combo = MakeListCombo(items, row.list.initial, name, AccessibleName(row), page);
      AddRow(page, label, {control.combo});
      return control;
    }
    case EditorField::kSize:
      control.size = MakeSize(row, page);
      control.combo = control.size.combo;
      if (control.size.free_size()) {
        AddRow(page, label,
               {control.size.combo, control.size.width, control.size.x, control.size.height});
      } else {
        AddRow(page, label, {control.size.combo});
      }
      return control;
    default:
      break;
  }
  if (row.list.items.empty()) {
    control.edit = MakeNumberEdit(row.initial, name, AccessibleName(row), page);
    AddRow(page, label, {control.edit});
  } else {
    control.combo = ListCombo(row.list, name, AccessibleName(row), page);
    AddRow(page, label, {control.combo});
  }
  return control;
}

// The number field of a record that a number control edits, or null.
// `Record` is cl_FFMpeg_Profile, const or not.
template <class Record>
auto NumberField(EditorField field, Record& record) -> decltype(&record.video_bitrate) {
  switch (field) {
    case EditorField::kVideoBitrate:
      return &record.video_bitrate;
    case EditorField::kAudioBitrate:
      return &record.audio_bitrate;
    case EditorField::kSampleRate:
      return &record.audio_samplerate;
    case EditorField::kChannels:
      return &record.audio_channels;
    case EditorField::kBitsPerSample:
      return &record.audio_bps;
    case EditorField::kQuality:
      return &record.quality;
    case EditorField::kBitDepth:
      return &record.bit_depth;
    default:
      return nullptr;
  }
}

// The text field of a record that a text control edits, or null.
template <class Record>
auto TextField(EditorField field, Record& record) -> decltype(&record.video_codec) {
  switch (field) {
    case EditorField::kVideoCodec:
    case EditorField::kVideoCompressor:
      return &record.video_codec;
    case EditorField::kAudioCodec:
    case EditorField::kAudioCompressor:
      return &record.audio_codec;
    case EditorField::kFrameRate:
      return &record.framerate;
    case EditorField::kAspect:
      return &record.aspect;
    case EditorField::kTvSystem:
      return &record.special;
    case EditorField::kRateControl:
      return &record.rate_control;
    case EditorField::kSpeed:
      return &record.speed;
    default:
      return nullptr;
  }
}

}  // namespace

const PageControl* ProfilePage::Find(EditorField field) const {
  for (const PageControl& control : controls)
    if (control.row->field == field) return &control;
  return nullptr;
}

ProfilePage BuildProfilePage(const OutputFormat& format, const CompressorNames& compressors,
                             QWidget* parent) {
  ProfilePage p;
  p.code = format.code;
  p.page = MakePage(format.editor, parent);
  for (const EditorControl& row : format.editor.controls)
    p.controls.push_back(MakeControl(format, row, compressors, p.page));
  FinishPage(p.page);
  // The choices that decide whether other controls apply.
  for (EditorField field : {EditorField::kRateControl, EditorField::kVideoCodec}) {
    const PageControl* control = p.Find(field);
    if (!control || !control->combo) continue;
    QObject::connect(control->combo, &QComboBox::currentIndexChanged, p.page,
                     [p] { EnableApplicable(p); });
  }
  EnableApplicable(p);
  return p;
}

void EnableApplicable(const ProfilePage& page) {
  const PageControl* rate_control = page.Find(EditorField::kRateControl);
  if (rate_control) {
    const bool quality = rate_control->combo->currentText() == ToQString(kConstantQuality);
    if (const PageControl* edit = page.Find(EditorField::kQuality)) edit->edit->setEnabled(quality);
    if (const PageControl* edit = page.Find(EditorField::kVideoBitrate))
      edit->edit->setEnabled(!quality);
  }
  const PageControl* bit_depth = page.Find(EditorField::kBitDepth);
  const PageControl* video = page.Find(EditorField::kVideoCodec);
  if (bit_depth && video) {
    const CodecRow* row =
        FindOutputFormat(page.code)->video.Match(video->combo->currentText().toStdString());
    bit_depth->combo->setEnabled(row && row->ten_bit);
  }
}

WmvPage BuildWmvPage(const std::vector<std::string>& profile_names, QWidget* parent) {
  const EditorPage& table = PageOf(OutputFormatCode::kWmv);
  WmvPage p;
  p.page = MakePage(table, parent);
  auto* grid = static_cast<QGridLayout*>(p.page->layout());
  auto* group = new QButtonGroup(p.page);
  auto radio = [&](const QString& text, const QString& name) {
    auto* button = new QRadioButton(text, p.page);
    button->setObjectName(name);
    button->setAccessibleName(text);
    group->addButton(button);
    return button;
  };
  p.profile = radio("Profile", "rbWMVProfile");
  p.profiles = new QComboBox(p.page);
  p.profiles->setObjectName("cbWMVProfiles");
  p.profiles->setAccessibleName("Profile name");
  for (const std::string& name : profile_names) p.profiles->addItem(QString::fromStdString(name));
  p.profiles->setCurrentIndex(p.profiles->count() > 0 ? 0 : -1);
  p.profile->setChecked(true);
  int row = grid->rowCount();
  grid->addWidget(p.profile, row, 0);
  grid->addWidget(p.profiles, row, 1);

  p.external = radio("External profile", "rbWMVExternal");
  p.external_file = new QLineEdit(p.page);
  p.external_file->setObjectName("edWMVExtrenal");
  p.external_file->setAccessibleName("External profile file");
  p.browse = new QToolButton(p.page);
  p.browse->setText("...");
  p.browse->setObjectName("btWMVExternalBrowse");
  p.browse->setAccessibleName("Choose external profile file");
  QLineEdit* file = p.external_file;
  QObject::connect(p.browse, &QToolButton::clicked, p.page, [file] {
    const QString path =
        QFileDialog::getOpenFileName(file->window(), QString(), file->text(), "All files (*)");
    if (!path.isEmpty()) file->setText(path);
  });
  row = grid->rowCount();
  grid->addWidget(p.external, row, 0, 1, 2);
  auto* file_line = new QHBoxLayout;
  file_line->addWidget(p.external_file, 1);
  file_line->addWidget(p.browse);
  grid->addLayout(file_line, row + 1, 0, 1, 2);

  p.custom = radio("Custom", "rbWMVCustom");
  grid->addWidget(p.custom, grid->rowCount(), 0, 1, 2);

  const EditorControl& size = ControlOf(table, EditorField::kSize);
  p.size = MakeSize(size, p.page, /*hide_edits=*/true);
  AddRow(p.page, ToQString(size.label), {p.size.combo, p.size.width, p.size.x, p.size.height});

  const EditorControl& quality = ControlOf(table, EditorField::kQuality);
  p.quality = new QSlider(Qt::Horizontal, p.page);
  p.quality->setObjectName(ToQString(quality.name));
  p.quality->setAccessibleName(AccessibleName(quality));
  p.quality->setRange(0, 100);
  p.quality_value = new QLabel(p.page);
  p.quality_value->setObjectName("lbWMVQuality");
  p.quality_value->setMinimumWidth(p.quality_value->fontMetrics().horizontalAdvance("100") + 4);
  QLabel* value = p.quality_value;
  QObject::connect(p.quality, &QSlider::valueChanged, p.page,
                   [value](int quality) { value->setText(QString::number(quality)); });
  p.quality->setValue(quality.initial);
  value->setText(QString::number(quality.initial));
  AddRow(p.page, ToQString(quality.label), {p.quality, p.quality_value});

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
  FinishPage(p.page);

  for (QRadioButton* button : {p.profile, p.external, p.custom}) {
    QObject::connect(button, &QRadioButton::toggled, p.page, [p] { WmvOptionChanged(p); });
  }
  WmvOptionChanged(p);
  return p;
}

DvdPage BuildDvdPage(QWidget* parent) {
  const OutputFormat& format = *FindOutputFormat(OutputFormatCode::kDvd);
  const EditorPage& table = format.editor;
  DvdPage p;
  p.page = MakePage(table, parent);
  auto* grid = static_cast<QGridLayout*>(p.page->layout());
  auto section = [&](const QString& caption, const std::vector<std::string_view>& items,
                     std::string_view initial) {
    grid->addWidget(new QLabel(caption, p.page), grid->rowCount(), 0, 1, 2);
    auto* group = new QButtonGroup(p.page);
    // Each button with the table's item it stands for, so that the page
    // finds its buttons by the table's words rather than by their captions.
    std::vector<std::pair<std::string_view, QRadioButton*>> buttons;
    for (std::string_view item : items) {
      auto* button = new QRadioButton(ToQString(item), p.page);
      button->setObjectName("cbDVD_" + ToQString(item));
      button->setAccessibleName(ToQString(item));
      button->setChecked(item == initial);
      group->addButton(button);
      grid->addWidget(button, grid->rowCount(), 0, 1, 2);
      buttons.emplace_back(item, button);
    }
    return buttons;
  };
  const EditorControl& output = ControlOf(table, EditorField::kVideoCodec);
  const EditorControl& system = ControlOf(table, EditorField::kTvSystem);
  const auto outputs = section(ToQString(output.label), format.video.Items(), output.list.initial);
  const auto systems =
      section(ToQString(system.label),
              std::vector<std::string_view>(system.list.items.begin(), system.list.items.end()),
              system.list.initial);
  for (const auto& [item, button] : outputs) {
    if (item == "DVD") p.dvd = button;
    if (item == "VCD") p.vcd = button;
    if (item == "SVCD") p.svcd = button;
  }
  for (const auto& [item, button] : systems) {
    if (item == "PAL") p.pal = button;
    if (item == "NTSC") p.ntsc = button;
  }
  FinishPage(p.page);
  return p;
}

void ShowProfile(const ProfilePage& page, const cl_FFMpeg_Profile& record) {
  for (const PageControl& control : page.controls) {
    const EditorField field = control.row->field;
    if (field == EditorField::kSize) {
      ShowSize(control.size, record.width, record.height, record.original_size);
    } else if (const std::int32_t* number = NumberField(field, record)) {
      if (control.edit) SetNumber(control.edit, *number);
      if (control.combo) SelectNumber(control.combo, *number);
    } else if (const std::string* text = TextField(field, record)) {
      SelectText(control.combo, *text);
    }
  }
  EnableApplicable(page);
}

void TakeProfile(const ProfilePage& page, cl_FFMpeg_Profile& record) {
  for (const PageControl& control : page.controls) {
    const EditorField field = control.row->field;
    if (field == EditorField::kSize) {
      TakeSize(control.size, record.width, record.height, record.original_size);
    } else if (std::int32_t* number = NumberField(field, record)) {
      if (control.edit) *number = NumberOf(control.edit);
      if (control.combo) TakeNumber(control.combo, *number);
    } else if (std::string* text = TextField(field, record)) {
      TakeText(control.combo, *text);
    }
  }
}

void ShowWmv(const WmvPage& page, const cl_WMV& record) {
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
  page.external_file->setText(PathToQString(record.profile_file));
  SelectText(page.profiles, record.profile_name);
  ShowSize(page.size, record.width, record.height, record.original_size);
  page.quality->setValue(record.video_quality);
  SetNumber(page.video_bitrate, record.video_bitrate);
  SetNumber(page.audio_bitrate, record.audio_bitrate);
  SelectNumber(page.channels, record.audio_channels);
  WmvOptionChanged(page);
}

void TakeWmv(const WmvPage& page, cl_WMV& record) {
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
  TakeSize(page.size, record.width, record.height, record.original_size);
  record.video_quality = page.quality->value();
  record.video_bitrate = NumberOf(page.video_bitrate);
  record.audio_bitrate = NumberOf(page.audio_bitrate);
  TakeNumber(page.channels, record.audio_channels);
}

void WmvOptionChanged(const WmvPage& page) {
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

void ShowDvd(const DvdPage& page, const cl_FFMpeg_Profile& record) {
  if (record.video_codec == "DVD") {
    page.dvd->setChecked(true);
  } else if (record.video_codec == "VCD") {
    page.vcd->setChecked(true);
  } else {
    page.svcd->setChecked(true);
  }
  (record.special == "PAL" ? page.pal : page.ntsc)->setChecked(true);
}

void TakeDvd(const DvdPage& page, cl_FFMpeg_Profile& record) {
  if (page.vcd->isChecked()) {
    record.video_codec = "VCD";
  } else if (page.svcd->isChecked()) {
    record.video_codec = "SVCD";
  } else {
    record.video_codec = "DVD";
  }
  record.special = page.pal->isChecked() ? "PAL" : "NTSC";
}

}  // namespace qs
