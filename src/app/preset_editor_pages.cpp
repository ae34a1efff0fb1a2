/*
 * Builds the preset editor's per-format pages from the output-format table and moves values
 * between those pages and a preset's cl_FFMpeg_Profile record. BuildProfilePage makes one
 * PageControl per table control through MakeControl. It then connects the rate-control and
 * video-codec combos to EnableApplicable, which ShowProfile also reruns. ShowProfile and
 * TakeProfile walk the same controls: the size control has its own helpers, and every other field
 * reaches a record member through NumberField or TextField, so a field listed in neither is
 * neither shown nor taken. The DVD page instead uses two radio-button sections and maps the
 * checked buttons to and from the record's video_codec and special strings.
 */
#include "app/preset_editor_pages.h"
#include "app/preset_page_grid.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <utility>
#include <vector>

namespace qs {
namespace {

QPushButton* SettingsButton(const QString& name, const QString& accessible, QWidget* page) {
  auto* button = new QPushButton("...", page);
  button->setObjectName(name);
  button->setAccessibleName(accessible);
  button->setToolTip(accessible);
  // The "..." button has a fixed width of 32 pixels, and its tooltip repeats the accessible name.
  button->setFixedWidth(32);
  return button;
}

QComboBox* CompressorCombo(const std::vector<std::string>& names, const EditorControl& row,
                           QWidget* page) {
  auto* combo = new QComboBox(page);
  combo->setObjectName(ToQString(row.name));
  combo->setAccessibleName(AccessibleName(row));
  for (const std::string& name : names) combo->addItem(QString::fromStdString(name));
  // Selects the first installed compressor; with an empty name list the combo has no current item
  // (-1).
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
  // Compressor, codec and size controls get their own widgets. Every other field falls through
  // below the switch.
  switch (row.field) {
    case EditorField::kVideoCompressor:
    case EditorField::kAudioCompressor: {
      const bool video = row.field == EditorField::kVideoCompressor;
      control.combo = CompressorCombo(video ? compressors.video : compressors.audio, row, page);
      // The button's object name comes from the row's companion; its caption for screen readers is
      // the row label plus " settings".
      control.settings = SettingsButton(ToQString(row.companion), label + " settings", page);
      AddRow(page, label, {control.combo, control.settings});
      return control;
    }
    case EditorField::kVideoCodec:
    case EditorField::kAudioCodec: {
      // A codec combo lists the format's own codec table, not the row's list.
      const CodecList& list = row.field == EditorField::kVideoCodec ? format.video : format.audio;
      const std::vector<std::string_view> items = list.Items();
      control.combo = MakeListCombo(items, row.list.initial, name, AccessibleName(row), page);
      AddRow(page, label, {control.combo});
      return control;
    }
    case EditorField::kSize:
      control.size = MakeSize(row, page);
      control.combo = control.size.combo;
      // The width, "x" and height widgets join the row only when the size control allows a free
      // size; otherwise the row holds the combo alone.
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
  // Remaining fields become a whole-number edit when the table gives no list items, and a list
  // combo otherwise.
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
  // The return type follows from `&record.video_bitrate`, so a const record gives a const pointer.
  // This lets ShowProfile read a const record and TakeProfile write a mutable one with the same
  // mapping.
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
  // A compressor and a codec of the same kind share one record member (video_codec or
  // audio_codec), and the TV system is kept in `special`.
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
  // Linear search that returns the first control whose table row edits `field`.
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
    // The lambda holds a copy of the page taken after all controls were pushed, so its Find sees
    // every control. Making the page widget the context ends the connection when the page is
    // destroyed.
    QObject::connect(control->combo, &QComboBox::currentIndexChanged, p.page,
                     [p] { EnableApplicable(p); });
  }
  // Sets the initial enabled state from the table's initial choices.
  EnableApplicable(p);
  return p;
}

void EnableApplicable(const ProfilePage& page) {
  const PageControl* rate_control = page.Find(EditorField::kRateControl);
  if (rate_control) {
    // Constant quality enables the quality edit and disables the video bit rate; any other
    // rate-control text does the reverse.
    const bool quality = rate_control->combo->currentText() == ToQString(kConstantQuality);
    if (const PageControl* edit = page.Find(EditorField::kQuality)) edit->edit->setEnabled(quality);
    if (const PageControl* edit = page.Find(EditorField::kVideoBitrate))
      edit->edit->setEnabled(!quality);
  }
  const PageControl* bit_depth = page.Find(EditorField::kBitDepth);
  const PageControl* video = page.Find(EditorField::kVideoCodec);
  if (bit_depth && video) {
    // The bit-depth combo is enabled only when the shown video codec matches a codec row marked
    // ten_bit. An unmatched codec disables it.
    const CodecRow* row =
        FindOutputFormat(page.code)->video.Match(video->combo->currentText().toStdString());
    bit_depth->combo->setEnabled(row && row->ten_bit);
  }
}

DvdPage BuildDvdPage(QWidget* parent) {
  const OutputFormat& format = *FindOutputFormat(OutputFormatCode::kDvd);
  const EditorPage& table = format.editor;
  DvdPage p;
  p.page = MakePage(table, parent);
  // The page layout is used as a grid, and each label or button goes on the next free row
  // (rowCount()) across both columns.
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
      // Only the button whose item equals the table's initial value starts checked. A QButtonGroup
      // is exclusive by default, so each section acts as one radio choice.
      button->setChecked(item == initial);
      group->addButton(button);
      grid->addWidget(button, grid->rowCount(), 0, 1, 2);
      buttons.emplace_back(item, button);
    }
    return buttons;
  };
  const EditorControl& output = ControlOf(table, EditorField::kVideoCodec);
  const EditorControl& system = ControlOf(table, EditorField::kTvSystem);
  // Output buttons come from the format's video codec list; TV-system buttons come from the
  // kTvSystem control's own item list.
  const auto outputs = section(ToQString(output.label), format.video.Items(), output.list.initial);
  const auto systems =
      section(ToQString(system.label),
              std::vector<std::string_view>(system.list.items.begin(), system.list.items.end()),
              system.list.initial);
  // Buttons are matched by table item, not caption. An item other than DVD/VCD/SVCD or PAL/NTSC
  // gets no pointer in the page.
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

// Number fields go to the edit and/or the combo, whichever the control has. Text fields go to the
// combo.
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
  // Rerun here because setting an edit emits no index change, so the enabled state must follow the
  // shown record.
  EnableApplicable(page);
}

void TakeProfile(const ProfilePage& page, cl_FFMpeg_Profile& record) {
  // Takes every control's value, including controls EnableApplicable has disabled.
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

void ShowDvd(const DvdPage& page, const cl_FFMpeg_Profile& record) {
  // Any video_codec other than "DVD" or "VCD" shows as SVCD, and any special other than "PAL"
  // shows as NTSC. For example, an empty record checks SVCD and NTSC.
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
  // VCD is tested first, then SVCD, and DVD is the fallback, so a page with no output button
  // checked writes "DVD".
  if (page.vcd->isChecked()) {
    record.video_codec = "VCD";
  } else if (page.svcd->isChecked()) {
    record.video_codec = "SVCD";
  } else {
    record.video_codec = "DVD";
  }
  // Writes "NTSC" whenever PAL is not checked.
  record.special = page.pal->isChecked() ? "PAL" : "NTSC";
}

}  // namespace qs
