#include "app/preset_editor_pages.h"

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

namespace qs {
namespace {

QString ToQString(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

const EditorPage& PageOf(OutputFormatCode code) {
  return FindOutputFormat(code)->editor;
}

QComboBox* CodecCombo(const CodecList& list, std::string_view initial, const QString& name,
                      const QString& label, QWidget* parent) {
  const std::vector<std::string_view> items = list.Items();
  return MakeListCombo(items, initial, name, label, parent);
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

// The size combo and its edits, named `combo_name` and after `edit_prefix`
// ("edMP4Width", "lbMP4X").
SizeControls MakeSize(const EditorPage& table, const QString& combo_name,
                      const QString& edit_prefix, QWidget* page, bool hide_edits = false) {
  SizeControls size;
  size.hide_edits = hide_edits;
  size.combo = ListCombo(table.sizes, combo_name, "Resize", page);
  size.width = MakeNumberEdit(table.initial_width, "ed" + edit_prefix + "Width", "Width", page);
  size.height = MakeNumberEdit(table.initial_height, "ed" + edit_prefix + "Height", "Height", page);
  size.x = new QLabel("x", page);
  size.x->setObjectName("lb" + edit_prefix + "X");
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

// Control names of the pages built alike, by format.
struct MpegLikeNames {
  OutputFormatCode code;
  const char* video;
  const char* resize;
  const char* edit;  // the size edits' and "x" label's infix
  const char* video_bitrate;
  const char* framerate;
  const char* aspect;
  const char* audio;
  const char* audio_bitrate;
  const char* samplerate;
  const char* channels;
};

constexpr MpegLikeNames kMpegLikeNames[] = {
    {OutputFormatCode::kMpeg, "cbMPGVideoCodecs", "cbMPGresize", "MPG", "edMPGVideoBitrate",
     "cbMPGFramerate", "cbMPGAspect", "cbMPGAudioCodecs", "cbMPGAudioBitrate",
     "cbMPGAudioSamplerate", "cbMPGAudioChannels"},
    {OutputFormatCode::kMpeg4, "cbMp4VideoCodecs", "cbMp4Resize", "MP4", "edMP4VideoBitrate",
     "cbMp4Framerate", "cbMp4Aspect", "cbMp4AudioCodecs", "cbMp4AudioBitrate",
     "cbMp4AudioSampleRate", "cbMp4AudioChannels"},
    {OutputFormatCode::kRealMedia, "cbRMVideoCodecs", "cbRMResize", "RM", "edRMVideoBitrate",
     "cbRMFrameRate", "cbRMAspect", "cbRMAudioCodecs", "cbRMAudioBitrate", "cbRMAudioSampleRate",
     "cbRMAudioChannels"},
    {OutputFormatCode::kQuickTime, "cbQTVideoCodecs", "cbQTResize", "QT", "edQTVideoBitrate",
     "cbQTFrameRate", "cbQTAspect", "cbQTAudioCodecs", "cbQTAudioBitrate", "cbQTAudioSampleRate",
     "cbQTAudioChannels"},
    {OutputFormatCode::k3gp, "cb3GPVideoCodecs", "cb3GPResize", "3GP", "ed3GPVideoBitrate",
     "cb3GPFramerate", "cb3GPAspect", "cb3GPAudioCodecs", "cb3GPAudioBitrate",
     "cb3GPAudioSampleRate", "cb3GPAudioChannels"},
    {OutputFormatCode::kPsp, "cbPSPVideoCodecs", "cbPSPResize", "", "cbPSPVideoBitrate",
     "cbPSPFramerate", "cbPSPAspect", "cbPSPAudioCodecs", "cbPSPAudioBitrate",
     "cbPSPAudioSampleRate", "cbPSPAudioChannels"},
    {OutputFormatCode::kIpod, "cbIPODVideoCodecs", "cbIPODResize", "", "cbIPODVideoBitrate",
     "cbIPODFrameRate", "cbIPODAspect", "cbIPODAudioCodecs", "cbIPODAudioBitrate",
     "cbIPODAudioSampleRate", "cbIPODAudioChannels"},
};

}  // namespace

ProfilePage BuildAviPage(const std::vector<std::string>& video_compressors,
                         const std::vector<std::string>& audio_compressors, QWidget* parent) {
  const EditorPage& table = PageOf(OutputFormatCode::kAvi);
  ProfilePage p;
  p.code = OutputFormatCode::kAvi;
  p.page = MakePage(table, parent);
  auto compressors = [&](const std::vector<std::string>& names, const QString& object_name,
                         const QString& label) {
    auto* combo = new QComboBox(p.page);
    combo->setObjectName(object_name);
    combo->setAccessibleName(label);
    for (const std::string& name : names) combo->addItem(QString::fromStdString(name));
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
    return combo;
  };
  p.video_codec = compressors(video_compressors, "cbAVIVideoCodecs", "Video codec");
  p.video_settings = SettingsButton("btAVIVidSettings", "Video codec settings", p.page);
  AddRow(p.page, "Video codec", {p.video_codec, p.video_settings});
  p.size = MakeSize(table, "cbAVIResize", "AVI", p.page);
  AddRow(p.page, "Resize", {p.size.combo, p.size.width, p.size.x, p.size.height});
  p.framerate = ListCombo(table.frame_rates, "cbAVIFramerate", "Frame rate", p.page);
  AddRow(p.page, "Frame rate", {p.framerate});
  p.audio_codec = compressors(audio_compressors, "cbAVIAudioCodecs", "Audio codec");
  p.audio_settings = SettingsButton("btAVIAudSettings", "Audio codec settings", p.page);
  AddRow(p.page, "Audio codec", {p.audio_codec, p.audio_settings});
  p.channels = ListCombo(table.channels, "cbAVIAudioChannels", "Channels", p.page);
  AddRow(p.page, "Channels", {p.channels});
  p.samplerate = ListCombo(table.sample_rates, "cbAVIAudioSamplerate", "Sample rate", p.page);
  AddRow(p.page, "Sample rate", {p.samplerate});
  p.bits_per_sample = ListCombo(table.bits_per_sample, "cbAVIAudioBPS", "BPS", p.page);
  AddRow(p.page, "BPS", {p.bits_per_sample});
  FinishPage(p.page);
  return p;
}

ProfilePage BuildMpegLikePage(OutputFormatCode code, QWidget* parent) {
  const MpegLikeNames* names = nullptr;
  for (const MpegLikeNames& candidate : kMpegLikeNames) {
    if (candidate.code == code) names = &candidate;
  }
  const OutputFormat& format = *FindOutputFormat(code);
  const EditorPage& table = format.editor;
  ProfilePage p;
  p.code = code;
  p.page = MakePage(table, parent);
  p.video_codec =
      CodecCombo(format.video, table.initial_video_codec, names->video, "Video format", p.page);
  AddRow(p.page, "Video format", {p.video_codec});
  if (names->edit[0] != '\0') {
    p.size = MakeSize(table, names->resize, names->edit, p.page);
    AddRow(p.page, "Resize", {p.size.combo, p.size.width, p.size.x, p.size.height});
    p.video_bitrate_edit =
        MakeNumberEdit(table.initial_video_bitrate, names->video_bitrate, "Video bitrate", p.page);
    AddRow(p.page, "Bitrate", {p.video_bitrate_edit});
  } else {
    p.size.combo = ListCombo(table.sizes, names->resize, "Resize", p.page);
    AddRow(p.page, "Resize", {p.size.combo});
    p.video_bitrate_combo =
        ListCombo(table.video_bitrates, names->video_bitrate, "Video bitrate", p.page);
    AddRow(p.page, "Bitrate", {p.video_bitrate_combo});
  }
  p.framerate = ListCombo(table.frame_rates, names->framerate, "Frame rate", p.page);
  AddRow(p.page, "Frame rate", {p.framerate});
  p.aspect = ListCombo(table.aspects, names->aspect, "Aspect ratio", p.page);
  AddRow(p.page, "Aspect ratio", {p.aspect});
  p.audio_codec =
      CodecCombo(format.audio, table.initial_audio_codec, names->audio, "Audio codec", p.page);
  AddRow(p.page, "Audio codec", {p.audio_codec});
  p.audio_bitrate_combo =
      ListCombo(table.audio_bitrates, names->audio_bitrate, "Audio bitrate", p.page);
  AddRow(p.page, "Bitrate", {p.audio_bitrate_combo});
  p.samplerate = ListCombo(table.sample_rates, names->samplerate, "Sample rate", p.page);
  AddRow(p.page, "Sample rate", {p.samplerate});
  p.channels = ListCombo(table.channels, names->channels, "Channels", p.page);
  AddRow(p.page, "Channels", {p.channels});
  FinishPage(p.page);
  return p;
}

ProfilePage BuildFlashPage(QWidget* parent) {
  const OutputFormat& format = *FindOutputFormat(OutputFormatCode::kFlash);
  const EditorPage& table = format.editor;
  ProfilePage p;
  p.code = OutputFormatCode::kFlash;
  p.page = MakePage(table, parent);
  p.video_codec = CodecCombo(format.video, table.initial_video_codec, "cbFLVideoCodecs",
                             "Video format", p.page);
  AddRow(p.page, "Video format", {p.video_codec});
  p.size = MakeSize(table, "cbFLResize", "FL", p.page);
  AddRow(p.page, "Resize", {p.size.combo, p.size.width, p.size.x, p.size.height});
  p.framerate = ListCombo(table.frame_rates, "cbFLFrameRate", "Frame rate", p.page);
  AddRow(p.page, "Frame rate", {p.framerate});
  p.aspect = ListCombo(table.aspects, "cbFLAspect", "Aspect ratio", p.page);
  AddRow(p.page, "Aspect ratio", {p.aspect});
  FinishPage(p.page);
  return p;
}

ProfilePage BuildAudioPage(QWidget* parent) {
  const OutputFormat& format = *FindOutputFormat(OutputFormatCode::kAudio);
  const EditorPage& table = format.editor;
  ProfilePage p;
  p.code = OutputFormatCode::kAudio;
  p.page = MakePage(table, parent);
  p.audio_codec =
      CodecCombo(format.audio, table.initial_audio_codec, "cbAudCodecs", "Audio codec", p.page);
  AddRow(p.page, "Audio codec", {p.audio_codec});
  p.audio_bitrate_edit =
      MakeNumberEdit(table.initial_audio_bitrate, "edAudBitrate", "Audio bitrate", p.page);
  AddRow(p.page, "Bitrate", {p.audio_bitrate_edit});
  p.samplerate = ListCombo(table.sample_rates, "cbAudSampleRate", "Sample rate", p.page);
  AddRow(p.page, "Sample rate", {p.samplerate});
  p.channels = ListCombo(table.channels, "cbAudChannels", "Channels", p.page);
  AddRow(p.page, "Channels", {p.channels});
  FinishPage(p.page);
  return p;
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

  p.size = MakeSize(table, "cbWMVResize", "WMV", p.page, /*hide_edits=*/true);
  AddRow(p.page, "Resize", {p.size.combo, p.size.width, p.size.x, p.size.height});

  p.quality = new QSlider(Qt::Horizontal, p.page);
  p.quality->setObjectName("tbWMVQuality");
  p.quality->setAccessibleName("Quality");
  p.quality->setRange(0, 100);
  p.quality_value = new QLabel(p.page);
  p.quality_value->setObjectName("lbWMVQuality");
  p.quality_value->setMinimumWidth(p.quality_value->fontMetrics().horizontalAdvance("100") + 4);
  QLabel* value = p.quality_value;
  QObject::connect(p.quality, &QSlider::valueChanged, p.page,
                   [value](int quality) { value->setText(QString::number(quality)); });
  p.quality->setValue(table.initial_quality);
  value->setText(QString::number(table.initial_quality));
  AddRow(p.page, "Quality", {p.quality, p.quality_value});

  p.video_bitrate =
      MakeNumberEdit(table.initial_video_bitrate, "edWMVVideoBitrate", "Video bitrate", p.page);
  AddRow(p.page, "Video bitrate", {p.video_bitrate});
  p.audio_bitrate =
      MakeNumberEdit(table.initial_audio_bitrate, "edWMVAudioBitrate", "Audio bitrate", p.page);
  AddRow(p.page, "Audio bitrate", {p.audio_bitrate});
  p.channels = ListCombo(table.channels, "cbWMVAudioChannels", "Audio channels", p.page);
  AddRow(p.page, "Audio channels", {p.channels});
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
    std::vector<QRadioButton*> buttons;
    for (std::string_view item : items) {
      auto* button = new QRadioButton(ToQString(item), p.page);
      button->setObjectName("cbDVD_" + ToQString(item));
      button->setAccessibleName(ToQString(item));
      button->setChecked(item == initial);
      group->addButton(button);
      grid->addWidget(button, grid->rowCount(), 0, 1, 2);
      buttons.push_back(button);
    }
    return buttons;
  };
  const auto outputs = section("Output:", format.video.Items(), table.initial_video_codec);
  const auto systems = section(
      "TV System:",
      std::vector<std::string_view>(table.tv_systems.items.begin(), table.tv_systems.items.end()),
      table.tv_systems.initial);
  for (QRadioButton* button : outputs) {
    if (button->text() == "DVD") p.dvd = button;
    if (button->text() == "VCD") p.vcd = button;
    if (button->text() == "SVCD") p.svcd = button;
  }
  for (QRadioButton* button : systems) {
    if (button->text() == "PAL") p.pal = button;
    if (button->text() == "NTSC") p.ntsc = button;
  }
  FinishPage(p.page);
  return p;
}

void ShowProfile(const ProfilePage& page, const cl_FFMpeg_Profile& record) {
  if (page.video_codec) SelectText(page.video_codec, record.video_codec);
  if (page.audio_codec) SelectText(page.audio_codec, record.audio_codec);
  if (page.size.combo) ShowSize(page.size, record.width, record.height, record.original_size);
  if (page.video_bitrate_edit) SetNumber(page.video_bitrate_edit, record.video_bitrate);
  if (page.video_bitrate_combo) SelectNumber(page.video_bitrate_combo, record.video_bitrate);
  if (page.framerate) SelectText(page.framerate, record.framerate);
  if (page.aspect) SelectText(page.aspect, record.aspect);
  if (page.audio_bitrate_combo) SelectNumber(page.audio_bitrate_combo, record.audio_bitrate);
  if (page.audio_bitrate_edit) SetNumber(page.audio_bitrate_edit, record.audio_bitrate);
  if (page.samplerate) SelectNumber(page.samplerate, record.audio_samplerate);
  if (page.channels) SelectNumber(page.channels, record.audio_channels);
  if (page.bits_per_sample) SelectNumber(page.bits_per_sample, record.audio_bps);
}

void TakeProfile(const ProfilePage& page, cl_FFMpeg_Profile& record) {
  if (page.video_codec) TakeText(page.video_codec, record.video_codec);
  if (page.audio_codec) TakeText(page.audio_codec, record.audio_codec);
  if (page.size.combo) TakeSize(page.size, record.width, record.height, record.original_size);
  if (page.video_bitrate_edit) record.video_bitrate = NumberOf(page.video_bitrate_edit);
  if (page.video_bitrate_combo) TakeNumber(page.video_bitrate_combo, record.video_bitrate);
  if (page.framerate) TakeText(page.framerate, record.framerate);
  if (page.aspect) TakeText(page.aspect, record.aspect);
  if (page.audio_bitrate_combo) TakeNumber(page.audio_bitrate_combo, record.audio_bitrate);
  if (page.audio_bitrate_edit) record.audio_bitrate = NumberOf(page.audio_bitrate_edit);
  if (page.samplerate) TakeNumber(page.samplerate, record.audio_samplerate);
  if (page.channels) TakeNumber(page.channels, record.audio_channels);
  if (page.bits_per_sample) TakeNumber(page.bits_per_sample, record.audio_bps);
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
  page.external_file->setText(QString::fromStdString(record.profile_file));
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
    record.profile_file = page.external_file->text().toStdString();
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
