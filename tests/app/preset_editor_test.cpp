// The preset editor: every page shows and saves its record, the size rule,
// combos that keep their selection, Add/Delete with both preset combos,
// Esc, and the AVI compressors' settings.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <deque>
#include <optional>

#include "app/compressor_settings_dialog.h"
#include "app/preset_editor.h"
#include "app_test_support.h"

namespace qs::test {
namespace {

// Stands in for the editor's dialogs. It records every question and message, answers with the
// preset fields the test sets, and counts compressor-settings requests instead of opening a
// window.
class FakePrompts : public PresetEditorPrompts {
 public:
  // Returned unchanged by AskName. The tests set padded, duplicate or blank names, or reset it to
  // an empty optional, so any trimming or refusing has to happen in the editor.
  std::optional<QString> name;
  // The answer to every Confirm call. It is true by default, so a delete goes ahead unless a test
  // sets it to false.
  bool confirm = true;
  // Each message passed to Tell, in order. The tests count these to see that an add or a save was
  // refused.
  std::vector<QString> told;
  // Each question passed to Confirm, in order, so a test can check the exact wording that was
  // asked.
  std::vector<QString> asked;
  int compressor_dialogs = 0;

  // Ignores the parent widget and hands back the configured name, so the name the editor sees is
  // exactly what the test wrote.
  std::optional<QString> AskName(QWidget*) override { return name; }
  bool Confirm(QWidget*, const QString& question) override {
    asked.push_back(question);
    return confirm;
  }
  void Tell(QWidget*, const QString& message) override { told.push_back(message); }
  // Only counts the call. The catalog, kind and compressor name are ignored, so no settings change
  // through this path.
  void EditCompressorSettings(QWidget*, reencoder::CompressorCatalog&, reencoder::CompressorKind,
                              const QString&) override {
    ++compressor_dialogs;
  }
};

// A catalog with a compressor that has settings and ones that have none.
std::shared_ptr<reencoder::CompressorCatalog> SmallCatalog() {
  // Each entry is a display name followed by an encoder name. The tests select by display name
  // ("MPEG-4 part 2") but read stored values by encoder name ("mpeg4").
  return std::make_shared<reencoder::CompressorCatalog>(
      std::vector<reencoder::CompressorEntry>{{"MPEG-4 part 2", "mpeg4"},
                                              {"raw video", "rawvideo"}},
      std::vector<reencoder::CompressorEntry>{{"PCM signed 16-bit", "pcm_s16le"}});
}

// Adds the injected prompts and the small catalog to the window fixture. OpenWithPresets has to
// run before Control or the editor helpers are used, because they all go through form.
struct EditorFixture : WindowFixture {
  std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
  std::shared_ptr<reencoder::CompressorCatalog> catalog = SmallCatalog();

  // Saves the presets to the settings file first and only then opens the window, so the form loads
  // them from disk just as it would on a real start. Returns the editor that the form owns.
  TfrmPrs& OpenWithPresets(const std::vector<cl_Conv_Preset>& presets) {
    Settings settings;
    for (const cl_Conv_Preset& preset : presets) settings.presets.Append(preset);
    // Uses EXPECT rather than ASSERT because GoogleTest's ASSERT macros can only be used in
    // functions returning void, and this one returns a reference.
    EXPECT_TRUE(SaveSettings(settings_path(), settings));
    MainFormServices services = Services();
    services.preset_prompts = prompts;
    services.catalog = catalog;
    OpenWith(std::move(services));
    return *form->frmPrs();
  }
  template <class T>
  T* Control(const char* name) const {
    // Looks the name up among the editor's children, so it finds controls on every page, not just
    // the one shown.
    T* control = form->frmPrs()->findChild<T*>(name);
    // Records a failure but still returns null. Callers that must keep going check the result with
    // ASSERT_TRUE first, as the field loop does.
    if (!control) ADD_FAILURE() << "no control " << name;
    return control;
  }
  // Reads the settings file again, so each check sees what was actually written to disk rather
  // than the form's copy in memory.
  Settings Reloaded() const {
    Settings settings;
    EXPECT_TRUE(LoadSettings(settings_path(), settings));
    return settings;
  }
  PresetPtr ReloadedPreset(const std::string& name) const {
    Settings settings = Reloaded();
    PresetPtr preset = FindPresetByName(settings.presets, name);
    EXPECT_TRUE(preset) << name;
    // When the preset is missing, returns a fresh default preset after the EXPECT has reported it.
    // This lets callers read fields from the result without checking for null.
    return preset ? preset : std::make_shared<cl_Conv_Preset>();
  }
  // Collects the item texts in display order, so a combo's contents and their sort order can be
  // compared against a single QStringList.
  QStringList Items(QComboBox* combo) const {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }
};

// Sets only the name and the output format. Every format record inside the preset keeps its
// default values.
cl_Conv_Preset Named(const std::string& name, OutputFormatCode format) {
  cl_Conv_Preset preset;
  preset.name = name;
  preset.format = format;
  return preset;
}

// A control bound to one field of a record.
struct Field {
  // The control's object name, looked up with findChild.
  const char* control;
  // Exactly one of the two member pointers is set in each table entry. {name, &P::x} fills text,
  // and {name, nullptr, &P::x} fills number.
  std::string cl_FFMpeg_Profile::*text = nullptr;
  std::int32_t cl_FFMpeg_Profile::*number = nullptr;
};

struct PageCase {
  OutputFormatCode code;
  const char* page;
  // A null width together with a non-null size marks a fixed list of "W x H" items; a null size
  // marks a page with no size at all.
  const char* size;   // the size combo, or null
  const char* width;  // its edits (null on the fixed size lists)
  const char* height;
  std::vector<Field> fields;
};

using P = cl_FFMpeg_Profile;

// Takes two infixes because one page spells its combos and edits differently. For example, "Mp4"
// gives "cbMp4VideoCodecs" but "MP4" gives "edMP4VideoBitrate". The frame-rate and sample-rate
// names are passed whole because their spelling varies from page to page.
std::vector<Field> MpegLikeFields(const std::string& cb, const std::string& ed,
                                  const char* framerate, const char* samplerate) {
  // A deque is used because push_back never moves existing elements, so c_str pointers handed out
  // earlier stay valid. Being static, the strings outlive every returned Field.
  static std::deque<std::string> names;  // keeps the spelled names alive
  auto keep = [](std::string name) {
    names.push_back(std::move(name));
    return names.back().c_str();
  };
  // The bitrate edit and the audio number combos have a null text pointer, so their value is read
  // as an int32 number.
  return {{keep("cb" + cb + "VideoCodecs"), &P::video_codec},
          {keep("ed" + ed + "VideoBitrate"), nullptr, &P::video_bitrate},
          {framerate, &P::framerate},
          {keep("cb" + cb + "Aspect"), &P::aspect},
          {keep("cb" + cb + "AudioCodecs"), &P::audio_codec},
          {keep("cb" + cb + "AudioBitrate"), nullptr, &P::audio_bitrate},
          {samplerate, nullptr, &P::audio_samplerate},
          {keep("cb" + cb + "AudioChannels"), nullptr, &P::audio_channels}};
}

// The pages of the formats added after the first twelve.
std::vector<Field> TodayFields(const std::string& infix) {
  // A separate static store from MpegLikeFields', kept alive for the same reason.
  static std::deque<std::string> names;
  auto keep = [](std::string name) {
    names.push_back(std::move(name));
    return names.back().c_str();
  };
  // Every name comes from the one infix. For example, "MKV" gives "cbMKVRateControl" and
  // "edMKVQuality".
  return {{keep("cb" + infix + "VideoCodecs"), &P::video_codec},
          {keep("cb" + infix + "RateControl"), &P::rate_control},
          {keep("ed" + infix + "Quality"), nullptr, &P::quality},
          {keep("ed" + infix + "VideoBitrate"), nullptr, &P::video_bitrate},
          {keep("cb" + infix + "Speed"), &P::speed},
          {keep("cb" + infix + "BitDepth"), nullptr, &P::bit_depth},
          {keep("cb" + infix + "FrameRate"), &P::framerate},
          {keep("cb" + infix + "Aspect"), &P::aspect},
          {keep("cb" + infix + "AudioCodecs"), &P::audio_codec},
          {keep("cb" + infix + "AudioBitrate"), nullptr, &P::audio_bitrate},
          {keep("cb" + infix + "AudioSampleRate"), nullptr, &P::audio_samplerate},
          {keep("cb" + infix + "AudioChannels"), nullptr, &P::audio_channels}};
}

// One case per page that edits a profile record. PSP and iPod have a size combo but no width or
// height edits, and Audio has no size controls at all.
std::vector<PageCase> ProfilePageCases() {
  using enum OutputFormatCode;
  std::vector<PageCase> cases = {
      {kAvi,
       "tsAVI",
       "cbAVIResize",
       "edAVIWidth",
       "edAVIHeight",
       {{"cbAVIFramerate", &P::framerate},
        {"cbAVIAudioChannels", nullptr, &P::audio_channels},
        {"cbAVIAudioSamplerate", nullptr, &P::audio_samplerate},
        {"cbAVIAudioBPS", nullptr, &P::audio_bps},
        {"cbAVIVideoCodecs", &P::video_codec},
        {"cbAVIAudioCodecs", &P::audio_codec}}},
      {kMpeg, "tsMpeg12", "cbMPGresize", "edMPGWidth", "edMPGHeight",
       MpegLikeFields("MPG", "MPG", "cbMPGFramerate", "cbMPGAudioSamplerate")},
      {kMpeg4, "tsMPEG4", "cbMp4Resize", "edMP4Width", "edMP4Height",
       MpegLikeFields("Mp4", "MP4", "cbMp4Framerate", "cbMp4AudioSampleRate")},
      {kRealMedia, "tsRealMedia", "cbRMResize", "edRMWidth", "edRMHeight",
       MpegLikeFields("RM", "RM", "cbRMFrameRate", "cbRMAudioSampleRate")},
      {kQuickTime, "tsQuicktime", "cbQTResize", "edQTWidth", "edQTHeight",
       MpegLikeFields("QT", "QT", "cbQTFrameRate", "cbQTAudioSampleRate")},
      {k3gp, "ts3GP", "cb3GPResize", "ed3GPWidth", "ed3GPHeight",
       MpegLikeFields("3GP", "3GP", "cb3GPFramerate", "cb3GPAudioSampleRate")},
      {kPsp, "tsPSP", "cbPSPResize", nullptr, nullptr,
       MpegLikeFields("PSP", "PSP", "cbPSPFramerate", "cbPSPAudioSampleRate")},
      {kIpod, "tsIPod", "cbIPODResize", nullptr, nullptr,
       MpegLikeFields("IPOD", "IPOD", "cbIPODFrameRate", "cbIPODAudioSampleRate")},
      {kFlash,
       "tsFLASH",
       "cbFLResize",
       "edFLWidth",
       "edFLHeight",
       {{"cbFLVideoCodecs", &P::video_codec},
        {"cbFLFrameRate", &P::framerate},
        {"cbFLAspect", &P::aspect}}},
      {kAudio,
       "tsAudio",
       nullptr,
       nullptr,
       nullptr,
       {{"cbAudCodecs", &P::audio_codec},
        {"edAudBitrate", nullptr, &P::audio_bitrate},
        {"cbAudSampleRate", nullptr, &P::audio_samplerate},
        {"cbAudChannels", nullptr, &P::audio_channels}}},
  };
  // These three pages use the single-infix naming of TodayFields.
  cases.push_back(
      {kMp4Today, "tsMP4X", "cbMP4XResize", "edMP4XWidth", "edMP4XHeight", TodayFields("MP4X")});
  cases.push_back(
      {kMatroska, "tsMKV", "cbMKVResize", "edMKVWidth", "edMKVHeight", TodayFields("MKV")});
  cases.push_back(
      {kWebm, "tsWEBM", "cbWEBMResize", "edWEBMWidth", "edWEBMHeight", TodayFields("WEBM")});
  // PSP and iPod choose their video bit rate from a combo.
  for (PageCase& c : cases) {
    for (Field& field : c.fields) {
      // Copied into a std::string so that == compares the text itself rather than two char
      // pointers.
      const std::string name = field.control;
      // MpegLikeFields always spells the bitrate control with "ed". For PSP and iPod it is
      // redirected to the combo; the string literal stays valid for the whole program.
      if (name == "edPSPVideoBitrate") field.control = "cbPSPVideoBitrate";
      if (name == "edIPODVideoBitrate") field.control = "cbIPODVideoBitrate";
    }
  }
  return cases;
}

// For each page: a fresh window, one change per field plus the size, then a save and a reload from
// disk. The whole record is compared, so a field that is bound to the wrong member or lost on
// saving shows up.
TEST(PresetEditor, EveryPageShowsItsFormatAndSavesEveryField) {
  for (const PageCase& c : ProfilePageCases()) {
    SCOPED_TRACE(c.page);
    EditorFixture f;
    TfrmPrs& editor = f.OpenWithPresets({Named("P", c.code)});
    editor.ShowPreset("P");
    // ShowPreset must switch to the page of the preset's format. Every later lookup relies on that
    // page's controls being filled from the record.
    ASSERT_EQ(editor.shown_page()->objectName(), c.page);

    // One change per field: a combo goes to another item, an edit to a number.
    cl_FFMpeg_Profile expected = *RecordOf(*f.form->current_preset(), c.code);
    // Pre-incremented, so the first edit gets 4322, the next 4323, and so on. Each edit gets a
    // distinct value, so two swapped bindings cannot pass.
    int number = 4321;
    for (const Field& field : c.fields) {
      SCOPED_TRACE(field.control);
      // If a line edit has this name, the field is treated as a number; every "ed" entry in the
      // tables sets the number member. Otherwise the control must be a combo.
      if (auto* edit = editor.findChild<QLineEdit*>(field.control)) {
        edit->setText(QString::number(++number));
        expected.*field.number = number;
        continue;
      }
      auto* combo = f.Control<QComboBox>(field.control);
      ASSERT_TRUE(combo);
      ASSERT_GT(combo->count(), 0);
      // Picks the last item unless it is already selected, in which case it picks the first. With
      // 5 items at index 2 this gives 4; at index 4 it gives 0. With a single item both branches
      // give 0.
      const int other = combo->currentIndex() == combo->count() - 1 ? 0 : combo->count() - 1;
      combo->setCurrentIndex(other);
      // Text members take the item text as it stands. Number members parse it, so "44100" becomes
      // 44100, and a text that is not a number becomes 0.
      if (field.text) expected.*field.text = combo->itemText(other).toStdString();
      if (field.number) expected.*field.number = combo->itemText(other).toInt();
    }
    // Pages with edits take "Custom" and 500 x 300. Fixed lists take their last item, and both
    // cases clear original_size.
    if (c.size && c.width) {
      f.Control<QComboBox>(c.size)->setCurrentText("Custom");
      f.Control<QLineEdit>(c.width)->setText("500");
      f.Control<QLineEdit>(c.height)->setText("300");
      expected.width = 500;
      expected.height = 300;
      expected.original_size = false;
    } else if (c.size) {
      auto* combo = f.Control<QComboBox>(c.size);
      combo->setCurrentIndex(combo->count() - 1);
      // For example, "320 x 240" splits into "320" and "240", which give the expected width and
      // height.
      const QStringList parts = combo->currentText().split(" x ");
      expected.width = parts[0].toInt();
      expected.height = parts[1].toInt();
      expected.original_size = false;
    }
    f.Control<QPushButton>("btConvPrsSave")->click();

    // Read back from the file, so the check covers the save and the settings round trip, not only
    // the form's copy.
    const PresetPtr saved = f.ReloadedPreset("P");
    EXPECT_EQ(saved->format, c.code);
    EXPECT_EQ(*RecordOf(*saved, c.code), expected);
  }
}

// The choices of today's pages decide which controls apply; "Original"
// stands for the source's sample rate and channels (0).
TEST(PresetEditor, TodaysPagesEnableWhatApplies) {
  EditorFixture f;
  cl_Conv_Preset preset = Named("MKV", OutputFormatCode::kMatroska);
  cl_FFMpeg_Profile& mkv = *RecordOf(preset, OutputFormatCode::kMatroska);
  mkv.video_codec = "H.264";
  // Constant quality is expected to enable the quality edit and disable the bitrate edit, as the
  // checks below confirm.
  mkv.rate_control = "Constant quality";
  mkv.audio_channels = 0;
  mkv.audio_samplerate = 0;
  mkv.quality = 21;
  TfrmPrs& editor = f.OpenWithPresets({preset});
  editor.ShowPreset("MKV");
  ASSERT_EQ(editor.shown_page()->objectName(), "tsMKV");
  auto* quality = f.Control<QLineEdit>("edMKVQuality");
  auto* bitrate = f.Control<QLineEdit>("edMKVVideoBitrate");
  auto* depth = f.Control<QComboBox>("cbMKVBitDepth");
  EXPECT_EQ(quality->text(), "21");
  EXPECT_TRUE(quality->isEnabled());
  EXPECT_FALSE(bitrate->isEnabled());
  EXPECT_FALSE(depth->isEnabled());  // H.264 is written with 8 bits
  EXPECT_EQ(f.Control<QComboBox>("cbMKVAudioChannels")->currentText(), "Original");
  EXPECT_EQ(f.Control<QComboBox>("cbMKVAudioSampleRate")->currentText(), "Original");

  // Changing rate control and codec updates which controls are enabled straight away, without a
  // save.
  f.Control<QComboBox>("cbMKVRateControl")->setCurrentText("Average bitrate");
  f.Control<QComboBox>("cbMKVVideoCodecs")->setCurrentText("AV1");
  EXPECT_FALSE(quality->isEnabled());
  EXPECT_TRUE(bitrate->isEnabled());
  EXPECT_TRUE(depth->isEnabled());
  depth->setCurrentText("10");
  f.Control<QPushButton>("btConvPrsSave")->click();
  const cl_FFMpeg_Profile saved = *RecordOf(*f.ReloadedPreset("MKV"), OutputFormatCode::kMatroska);
  EXPECT_EQ(saved.video_codec, "AV1");
  EXPECT_EQ(saved.rate_control, "Average bitrate");
  EXPECT_EQ(saved.bit_depth, 10);
  // "Original" is saved back as 0 for both channels and sample rate.
  EXPECT_EQ(saved.audio_channels, 0);
  EXPECT_EQ(saved.audio_samplerate, 0);
}

TEST(PresetEditor, SizeRule) {
  EditorFixture f;
  cl_Conv_Preset unlisted = Named("Unlisted", OutputFormatCode::kMpeg4);
  unlisted.mp4.width = 500;
  unlisted.mp4.height = 300;
  cl_Conv_Preset listed = Named("Listed", OutputFormatCode::kMpeg4);
  listed.mp4.width = 320;
  listed.mp4.height = 240;
  // The PSP record is set on an MPEG-4 preset because showing a preset fills the controls of every
  // page. The PSP combo is checked while the MP4 page is shown.
  listed.psp.width = 320;
  listed.psp.height = 240;
  cl_Conv_Preset original = Named("Original", OutputFormatCode::kMpeg4);
  original.mp4.width = 10;
  original.mp4.height = 20;
  original.mp4.original_size = true;
  original.psp.width = 320;
  original.psp.height = 240;
  // original_size set with a size that is in the list: the checks below show the PSP combo still
  // ends up with no selection.
  original.psp.original_size = true;
  TfrmPrs& editor = f.OpenWithPresets({unlisted, listed, original});
  auto* combo = f.Control<QComboBox>("cbMp4Resize");
  auto* width = f.Control<QLineEdit>("edMP4Width");
  auto* height = f.Control<QLineEdit>("edMP4Height");
  auto* psp = f.Control<QComboBox>("cbPSPResize");

  editor.ShowPreset("Unlisted");
  EXPECT_EQ(combo->currentText(), "Custom");
  EXPECT_EQ(width->text(), "500");
  EXPECT_EQ(height->text(), "300");
  EXPECT_TRUE(width->isEnabled());
  // The "x" label between width and height is enabled along with the edits.
  EXPECT_TRUE(f.Control<QLabel>("lbMP4X")->isEnabled());

  editor.ShowPreset("Listed");
  EXPECT_EQ(combo->currentText(), "320 x 240");
  EXPECT_FALSE(width->isEnabled());
  EXPECT_EQ(psp->currentText(), "320 x 240");

  editor.ShowPreset("Original");
  EXPECT_EQ(combo->currentText(), "Original");
  EXPECT_EQ(psp->currentIndex(), -1);  // the fixed list has no "Original"
  width->setText("64");                // not enabled for the user, but saved as it stands
  f.Control<QPushButton>("btConvPrsSave")->click();
  // Showing Unlisted again refills its edits, so its save keeps 500 x 300 even though the width
  // edit was just set to 64.
  editor.ShowPreset("Unlisted");
  f.Control<QPushButton>("btConvPrsSave")->click();

  EXPECT_EQ(f.ReloadedPreset("Unlisted")->mp4.width, 500);
  EXPECT_EQ(f.ReloadedPreset("Unlisted")->mp4.height, 300);
  const PresetPtr kept = f.ReloadedPreset("Original");
  EXPECT_TRUE(kept->mp4.original_size);
  EXPECT_EQ(kept->mp4.width, 64);
  // Height stays at 20 because only the width edit was changed, and original_size stays set.
  EXPECT_EQ(kept->mp4.height, 20);
  // No PSP size selected: the three fields keep their values.
  EXPECT_TRUE(kept->psp.original_size);
  EXPECT_EQ(kept->psp.width, 320);
}

TEST(PresetEditor, AnUnknownTextKeepsTheComboSelectionAndSaveReplacesIt) {
  EditorFixture f;
  cl_Conv_Preset known = Named("Known", OutputFormatCode::kMpeg4);
  known.mp4.framerate = "25 fps";
  cl_Conv_Preset odd = Named("Odd", OutputFormatCode::kMpeg4);
  odd.mp4.framerate = "31 fps";
  odd.mp4.audio_samplerate = 12345;
  TfrmPrs& editor = f.OpenWithPresets({known, odd});
  editor.ShowPreset("Known");
  // Known is shown first so the combos have a selection to keep. Odd's values are not in the
  // lists.
  editor.ShowPreset("Odd");
  EXPECT_EQ(f.Control<QComboBox>("cbMp4Framerate")->currentText(), "25 fps");
  // The value left by Known is shown, not 12345.
  EXPECT_EQ(f.Control<QComboBox>("cbMp4AudioSampleRate")->currentText(), "44100");
  f.Control<QPushButton>("btConvPrsSave")->click();
  // Saving writes the shown selection, so the unknown values are replaced on disk.
  EXPECT_EQ(f.ReloadedPreset("Odd")->mp4.framerate, "25 fps");
  EXPECT_EQ(f.ReloadedPreset("Odd")->mp4.audio_samplerate, 44100);
}

TEST(PresetEditor, WmvOptionsAndDvdRadios) {
  EditorFixture f;
  cl_Conv_Preset wmv = Named("W", OutputFormatCode::kWmv);
  // A profile name with an external type, so the external path edit starts enabled.
  wmv.wmv.profile_name = "gone";
  wmv.wmv.profile_file = "/x/a.prx";
  wmv.wmv.profile_type = "external";
  wmv.wmv.video_quality = 55;
  cl_Conv_Preset dvd = Named("D", OutputFormatCode::kDvd);
  dvd.dvd.video_codec = "VCD";
  dvd.dvd.special = "NTSC";
  TfrmPrs& editor = f.OpenWithPresets({wmv, dvd});

  editor.ShowPreset("W");
  EXPECT_EQ(editor.shown_page()->objectName(), "tsWMV");
  EXPECT_TRUE(f.Control<QRadioButton>("rbWMVExternal")->isChecked());
  EXPECT_TRUE(f.Control<QLineEdit>("edWMVExtrenal")->isEnabled());
  // The quality slider is disabled while the external profile is chosen, but moving it still
  // updates its label.
  EXPECT_FALSE(f.Control<QSlider>("tbWMVQuality")->isEnabled());
  // The label shows the stored quality as a number.
  EXPECT_EQ(f.Control<QLabel>("lbWMVQuality")->text(), "55");
  f.Control<QSlider>("tbWMVQuality")->setValue(70);
  EXPECT_EQ(f.Control<QLabel>("lbWMVQuality")->text(), "70");

  // No profile folder: "Profile" with an empty list saves the custom values.
  f.Control<QRadioButton>("rbWMVProfile")->setChecked(true);
  // Switching to the "Profile" radio disables the external path edit at once.
  EXPECT_FALSE(f.Control<QLineEdit>("edWMVExtrenal")->isEnabled());
  f.Control<QPushButton>("btConvPrsSave")->click();
  PresetPtr saved = f.ReloadedPreset("W");
  // With an empty profile list the type is saved as "custom", while the stored profile name and
  // file are kept unchanged.
  EXPECT_EQ(saved->wmv.profile_type, "custom");
  EXPECT_EQ(saved->wmv.profile_name, "gone");
  EXPECT_EQ(saved->wmv.profile_file, "/x/a.prx");
  EXPECT_EQ(saved->wmv.video_quality, 70);

  editor.ShowPreset("D");
  EXPECT_EQ(editor.shown_page()->objectName(), "tsDVD");
  // These are radio buttons despite the "cb" names. The codec and the "special" text pick which
  // ones are checked.
  EXPECT_TRUE(f.Control<QRadioButton>("cbDVD_VCD")->isChecked());
  EXPECT_TRUE(f.Control<QRadioButton>("cbDVD_NTSC")->isChecked());
  f.Control<QRadioButton>("cbDVD_SVCD")->setChecked(true);
  f.Control<QRadioButton>("cbDVD_PAL")->setChecked(true);
  f.Control<QPushButton>("btConvPrsSave")->click();
  saved = f.ReloadedPreset("D");
  EXPECT_EQ(saved->dvd.video_codec, "SVCD");
  EXPECT_EQ(saved->dvd.special, "PAL");
}

TEST(PresetEditor, AddKeepsBothCombosSortedAndRefusesANameInUse) {
  EditorFixture f;
  cl_Conv_Preset delta = Named("Delta", OutputFormatCode::kMpeg4);
  delta.mp4.video_bitrate = 777;
  TfrmPrs& editor = f.OpenWithPresets({Named("beta", OutputFormatCode::kMpeg4), delta});
  QComboBox* main = f.form->cbJobConvPresets();
  // Selecting "beta" in the main combo shows that Add later leaves the main selection alone.
  main->setCurrentIndex(0);  // "beta"
  editor.ShowPreset("Delta");

  // The new preset is made from what the window shows, in its format.
  f.prompts->name = "  Gamma ";
  // The width is typed before "Custom" is chosen; the added preset still gets 99.
  f.Control<QLineEdit>("edMP4Width")->setText("99");
  f.Control<QComboBox>("cbMp4Resize")->setCurrentText("Custom");
  f.Control<QPushButton>("btConvPrsAdd")->click();
  // "beta" before "Delta" shows the sort ignores case; in plain character order "Delta" and
  // "Gamma" would come before "beta".
  EXPECT_EQ(f.Items(editor.cbPrsConvPresets()), QStringList({"beta", "Delta", "Gamma"}));
  EXPECT_EQ(f.Items(main), QStringList({"beta", "Delta", "Gamma"}));
  // The editor moves to the new preset, and the form's current preset follows it, while the main
  // combo keeps "beta".
  EXPECT_EQ(editor.cbPrsConvPresets()->currentText(), "Gamma");
  EXPECT_EQ(main->currentText(), "beta");
  EXPECT_EQ(f.form->current_preset()->name, "Gamma");
  const PresetPtr added = f.ReloadedPreset("Gamma");
  EXPECT_EQ(added->format, OutputFormatCode::kMpeg4);
  // The bitrate comes from Delta's shown values.
  EXPECT_EQ(added->mp4.video_bitrate, 777);
  EXPECT_EQ(added->mp4.width, 99);
  // Delta itself is not saved by Add, so it keeps width 0.
  EXPECT_EQ(f.ReloadedPreset("Delta")->mp4.width, 0);

  // An exact duplicate is refused with a message, and nothing is written.
  f.prompts->name = "beta";
  f.Control<QPushButton>("btConvPrsAdd")->click();
  ASSERT_EQ(f.prompts->told.size(), 1u);
  EXPECT_TRUE(f.prompts->told[0].contains("already exists"));
  EXPECT_EQ(f.Items(main), QStringList({"beta", "Delta", "Gamma"}));
  EXPECT_EQ(f.Reloaded().presets.size(), 3u);

  // A blank name and then no name at all: neither adds a preset.
  f.prompts->name = "   ";
  f.Control<QPushButton>("btConvPrsAdd")->click();
  f.prompts->name.reset();
  f.Control<QPushButton>("btConvPrsAdd")->click();
  EXPECT_EQ(editor.cbPrsConvPresets()->count(), 3);
}

TEST(PresetEditor, DeleteAsksAndTheLastDeletionLeavesNoPreset) {
  EditorFixture f;
  TfrmPrs& editor =
      f.OpenWithPresets({Named("A", OutputFormatCode::kMpeg4), Named("B", OutputFormatCode::kPsp)});
  QComboBox* main = f.form->cbJobConvPresets();
  editor.ShowPreset("A");

  // The refused confirmation is asked exactly once with "Delete?", and both presets remain.
  f.prompts->confirm = false;
  f.Control<QPushButton>("btConvPrsDelete")->click();
  EXPECT_EQ(f.prompts->asked, std::vector<QString>{"Delete?"});
  EXPECT_EQ(main->count(), 2);

  f.prompts->confirm = true;
  // Deleting A moves both combos and the current preset to B and shows B's PSP page.
  f.Control<QPushButton>("btConvPrsDelete")->click();
  EXPECT_EQ(f.Items(main), QStringList({"B"}));
  EXPECT_EQ(editor.cbPrsConvPresets()->currentText(), "B");
  EXPECT_EQ(f.form->current_preset()->name, "B");
  EXPECT_EQ(editor.shown_page()->objectName(), "tsPSP");

  // confirm is still true, so this deletes the last preset and leaves every list empty.
  f.Control<QPushButton>("btConvPrsDelete")->click();
  EXPECT_EQ(main->count(), 0);
  EXPECT_EQ(main->currentText(), "");
  EXPECT_EQ(editor.cbPrsConvPresets()->count(), 0);
  EXPECT_FALSE(f.form->current_preset());
  EXPECT_TRUE(f.Reloaded().presets.empty());
  // Nothing left to save or delete.
  f.Control<QPushButton>("btConvPrsSave")->click();
  // With no preset left, Save and Delete change nothing on disk.
  f.Control<QPushButton>("btConvPrsDelete")->click();
  EXPECT_TRUE(f.Reloaded().presets.empty());
}

TEST(PresetEditor, OpensOnTheMainWindowsPresetAndEscClosesWithoutSaving) {
  EditorFixture f;
  cl_Conv_Preset flash = Named("Flash", OutputFormatCode::kFlash);
  flash.fl.aspect = "4:3";
  TfrmPrs& editor = f.OpenWithPresets({Named("A", OutputFormatCode::kMpeg4), flash});
  // The editor opens on whatever the main combo shows.
  f.form->cbJobConvPresets()->setCurrentText("Flash");
  EXPECT_TRUE(f.form->btShowPrsConv()->isEnabled());

  QString shown_page;
  // A zero-delay timer runs once the editor's own event loop is running, because the click below
  // does not return until the window closes.
  QTimer::singleShot(0, &editor, [&] {
    shown_page = editor.shown_page()->objectName();
    f.Control<QComboBox>("cbFLAspect")->setCurrentText("16:9");
    QTest::keyClick(&editor, Qt::Key_Escape);
  });
  f.form->btShowPrsConv()->click();  // returns when the window closed
  EXPECT_EQ(shown_page, "tsFLASH");
  EXPECT_EQ(editor.cbPrsConvPresets()->currentText(), "Flash");
  EXPECT_FALSE(editor.isVisible());
  // The in-memory preset is still "4:3", so Esc discarded the change to the aspect combo.
  EXPECT_EQ(FindPresetByName(f.form->presets(), "Flash")->fl.aspect, "4:3");
}

TEST(PresetEditor, OpensAndAddsWithNoPresetAtAll) {
  EditorFixture f;
  TfrmPrs& editor = f.OpenWithPresets({});
  QComboBox* main = f.form->cbJobConvPresets();
  ASSERT_EQ(main->count(), 0);

  bool opened = false;
  f.prompts->name = "Fresh";
  QTimer::singleShot(0, &editor, [&] {
    // If the timer fires before the window is shown, it does nothing, and opened stays false.
    if (!editor.isVisible()) return;
    opened = true;
    f.Control<QPushButton>("btConvPrsAdd")->click();
    // Closing the window lets the click return.
    editor.reject();
  });
  f.form->btShowPrsConv()->click();  // returns when the window closed
  EXPECT_TRUE(opened);
  // The preset added with no current preset appears in both combos.
  EXPECT_EQ(f.Items(main), QStringList({"Fresh"}));
  EXPECT_EQ(f.Items(editor.cbPrsConvPresets()), QStringList({"Fresh"}));
  ASSERT_EQ(f.Reloaded().presets.size(), 1u);
  // Made in the format of the page shown while there was no preset.
  EXPECT_EQ(f.ReloadedPreset("Fresh")->format, OutputFormatCode::kMpeg4);
}

// Two sources that the analysis has seen, for a Start that is inspected
// and stopped at once.
std::vector<std::string> AnalysedSources(EditorFixture& f) {
  // Two small files, each containing "x", handed to the form as if dropped on it.
  const std::vector<std::string> files = {f.dir.Write("one.avi", "x"), f.dir.Write("two.avi", "x")};
  f.form->AddHandedOverFiles(files);
  // Start is only checked once no analysis is still running.
  EXPECT_TRUE(WaitUntil([&] { return !f.form->file_list().AnalysesPending(); }));
  return files;
}

void StopAndWait(TMainForm& form) {
  // Stops the engine and waits until the form no longer reports converting, so no conversion
  // outlives the test.
  form.engine().Stop();
  EXPECT_TRUE(WaitUntil([&] { return !form.converting(); }));
}

TEST(PresetEditor, StartConvertsWithThePresetInTheMainBoxWhateverTheEditorShowed) {
  EditorFixture f;
  TfrmPrs& editor = f.OpenWithPresets(
      {Named("Phone", OutputFormatCode::k3gp), Named("Video", OutputFormatCode::kAvi)});
  AnalysedSources(f);
  QComboBox* main = f.form->cbJobConvPresets();
  // Sets the main combo before the editor opens.
  main->setCurrentText("Phone");
  QTimer::singleShot(0, &editor, [&] {
    // The editor shows a different preset and is closed without saving, yet the main combo still
    // reads "Phone".
    editor.ShowPreset("Video");
    editor.reject();
  });
  f.form->btShowPrsConv()->click();
  EXPECT_EQ(main->currentText(), "Phone");

  f.form->btStart()->click();
  ASSERT_EQ(f.form->engine().jobs().size(), 2u);
  // Every job uses the main combo's preset.
  for (const cl_job& job : f.form->engine().jobs()) EXPECT_EQ(job.preset->name, "Phone");
  EXPECT_EQ(f.form->current_preset()->name, "Phone");
  StopAndWait(*f.form);
}

TEST(PresetEditor, StartWithAnEmptyPresetBoxAsksForAPresetInsteadOfStarting) {
  EditorFixture f;
  Settings settings;
  settings.presets.Append(Named("Kept", OutputFormatCode::kMpeg4));
  // The options name a preset that is not in the list, so the main combo starts with no selection.
  settings.options.preset = "Deleted long ago";
  ASSERT_TRUE(SaveSettings(f.settings_path(), settings));
  MainFormServices services = f.Services();
  services.preset_prompts = f.prompts;
  f.OpenWith(std::move(services));
  AnalysedSources(f);
  ASSERT_EQ(f.form->cbJobConvPresets()->currentIndex(), -1);

  f.form->btStart()->click();
  EXPECT_EQ(f.form->lbStatusHint()->text(), "Choose a preset first");
  EXPECT_TRUE(f.form->engine().jobs().empty());
  EXPECT_FALSE(f.form->converting());
  // The button still offers Start, and no file was given a target.
  EXPECT_EQ(f.form->start_stop_command(), QueueCommand::kStart);
  for (std::size_t row = 0; row < f.form->file_list().size(); ++row) {
    EXPECT_EQ(f.form->file_list().At(row).target, "");
  }

  f.form->cbJobConvPresets()->setCurrentText("Kept");
  EXPECT_EQ(f.form->lbStatusHint()->text(), "");  // answered, so no longer asked
  f.form->btStart()->click();
  EXPECT_EQ(f.form->engine().jobs().size(), 2u);
  StopAndWait(*f.form);
}

TEST(PresetEditor, CompressorSettingsButtonFollowsTheSelectedCompressor) {
  EditorFixture f;
  cl_Conv_Preset avi = Named("Avi", OutputFormatCode::kAvi);
  avi.avi.video_codec = "MPEG-4 part 2";
  avi.avi.audio_codec = "PCM signed 16-bit";
  TfrmPrs& editor = f.OpenWithPresets({avi});
  editor.ShowPreset("Avi");
  auto* codecs = f.Control<QComboBox>("cbAVIVideoCodecs");
  auto* button = f.Control<QPushButton>("btAVIVidSettings");
  // The combo lists display names in catalog order.
  EXPECT_EQ(f.Items(codecs), QStringList({"MPEG-4 part 2", "raw video"}));
  EXPECT_TRUE(button->isEnabled());
  EXPECT_FALSE(f.Control<QPushButton>("btAVIAudSettings")->isEnabled());
  // The click goes to the prompts object rather than a real dialog.
  button->click();
  EXPECT_EQ(f.prompts->compressor_dialogs, 1);
  codecs->setCurrentText("raw video");
  // With "raw video" selected the settings button becomes disabled.
  EXPECT_FALSE(button->isEnabled());
}

TEST(CompressorSettingsDialog, OkAppliesChangedValuesToLaterJobsAndCancelNothing) {
  App();
  auto catalog = SmallCatalog();
  const auto kind = reencoder::CompressorKind::kVideo;
  // A whole-number setting of the MPEG-4 encoder shown as a spin box.
  std::string option;
  // Opens a fresh probe dialog for each setting and stops at the first spin box whose value is
  // below its maximum, so adding 1 stays in range.
  for (const reencoder::CompressorSetting& s : catalog->CompressorSettings(kind, "MPEG-4 part 2")) {
    CompressorSettingsDialog probe(*catalog, kind, "MPEG-4 part 2", nullptr);
    auto* spin = qobject_cast<QSpinBox*>(probe.ControlOf(s.name));
    if (spin && spin->maximum() > spin->value()) {
      option = s.name;
      break;
    }
  }
  ASSERT_FALSE(option.empty());

  {
    CompressorSettingsDialog dialog(*catalog, kind, "MPEG-4 part 2", nullptr);
    auto* spin = qobject_cast<QSpinBox*>(dialog.ControlOf(option));
    spin->setValue(spin->value() + 1);
    // The changed value is dropped on reject, so nothing is stored for "mpeg4".
    dialog.reject();
  }
  // Values are keyed by encoder name, not by display name.
  EXPECT_TRUE(catalog->SettingValuesOfEncoder("mpeg4").empty());

  std::string value;
  {
    CompressorSettingsDialog dialog(*catalog, kind, "MPEG-4 part 2", nullptr);
    auto* spin = qobject_cast<QSpinBox*>(dialog.ControlOf(option));
    spin->setValue(spin->value() + 1);
    value = std::to_string(spin->value());
    dialog.accept();
  }
  // Only the changed option is stored, with its value as text.
  EXPECT_EQ(catalog->SettingValuesOfEncoder("mpeg4"),
            (std::vector<reencoder::SettingValue>{{option, value}}));

  // Opened again, the form shows the session's value.
  CompressorSettingsDialog again(*catalog, kind, "MPEG-4 part 2", nullptr);
  // A new dialog shows the value accepted above.
  EXPECT_EQ(std::to_string(qobject_cast<QSpinBox*>(again.ControlOf(option))->value()), value);
}

// The x264 compressor of this machine's FFmpeg, with its session values
// emptied.
std::string X264(reencoder::CompressorCatalog& catalog) {
  for (const reencoder::CompressorEntry& entry :
       catalog.Entries(reencoder::CompressorKind::kVideo)) {
    // The entry is matched by encoder name, because display names depend on the FFmpeg build.
    if (entry.encoder != "libx264") continue;
    // Clears the values stored for this compressor so earlier tests do not carry over.
    catalog.ClearCompressorSettings(reencoder::CompressorKind::kVideo, entry.name);
    return entry.name;
  }
  // An empty name makes the callers skip the test.
  return {};
}

TEST(CompressorSettingsDialog, OkOpensTheEncoderWithTheValuesAndShowsWhyItRefusesThem) {
  App();
  // The catalog is built from the machine's FFmpeg, so these tests depend on its encoders.
  auto catalog = reencoder::CompressorCatalog::FromFfmpeg();
  const std::string x264 = X264(*catalog);
  if (x264.empty()) GTEST_SKIP() << "this FFmpeg has no libx264";
  const auto kind = reencoder::CompressorKind::kVideo;
  const QString name = QString::fromStdString(x264);

  // Each option takes any text for the preset; only the encoder knows the names.
  CompressorSettingsDialog dialog(*catalog, kind, name, nullptr);
  auto* preset = qobject_cast<QLineEdit*>(dialog.ControlOf("preset"));
  ASSERT_TRUE(preset);
  // Any text is accepted by the control; only opening the encoder refuses an unknown preset name.
  preset->setText("superfastest");
  dialog.accept();
  // Accept leaves the dialog rejected, its problem names the text, and nothing is stored.
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(dialog.problem().contains("superfastest")) << dialog.problem().toStdString();
  EXPECT_TRUE(catalog->SettingValuesOfEncoder("libx264").empty());

  // The same dialog is used again after the refusal, and this time accept succeeds and stores the
  // one value.
  preset->setText("veryfast");
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.problem(), "");
  EXPECT_EQ(catalog->SettingValuesOfEncoder("libx264"),
            (std::vector<reencoder::SettingValue>{{"preset", "veryfast"}}));
}

TEST(CompressorSettingsDialog, ANumberOutsideItsRangeIsRefusedWithTheRange) {
  App();
  auto catalog = reencoder::CompressorCatalog::FromFfmpeg();
  const std::string x264 = X264(*catalog);
  if (x264.empty()) GTEST_SKIP() << "this FFmpeg has no libx264";
  const auto kind = reencoder::CompressorKind::kVideo;
  CompressorSettingsDialog dialog(*catalog, kind, QString::fromStdString(x264), nullptr);
  // A number typed as text (a fraction): one below its lowest value.
  const reencoder::CompressorSetting* typed = nullptr;
  const auto settings = catalog->CompressorSettings(kind, x264);
  for (const reencoder::CompressorSetting& s : settings) {
    // Requires a minimum above -1e9, so minimum - 1 is a plain number below the range.
    if ((s.type == "float" || s.type == "double") &&
        qobject_cast<QLineEdit*>(dialog.ControlOf(s.name)) && s.minimum > -1e9) {
      typed = &s;
      break;
    }
  }
  ASSERT_TRUE(typed);
  // For example, a minimum of 0 gives "-1", and the problem is expected to contain "out of range
  // (0 to".
  const QString below = QString::number(typed->minimum - 1);
  qobject_cast<QLineEdit*>(dialog.ControlOf(typed->name))->setText(below);
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(dialog.problem().contains("out of range (" + QString::number(typed->minimum) + " to"))
      << dialog.problem().toStdString();
  EXPECT_TRUE(catalog->SettingValuesOfEncoder("libx264").empty());
}

TEST(PresetEditor, ANumberTooLargeForItsFieldIsRefusedWithTheReason) {
  EditorFixture f;
  cl_Conv_Preset mp4 = Named("Mp4", OutputFormatCode::kMpeg4);
  mp4.mp4.video_bitrate = 1500;
  TfrmPrs& editor = f.OpenWithPresets({mp4});
  editor.ShowPreset("Mp4");
  auto* bitrate = f.Control<QLineEdit>("edMP4VideoBitrate");
  // 9999999999 is larger than the int32 maximum, 2147483647, so the message gives the int32 range.
  bitrate->setText("9999999999");
  f.Control<QPushButton>("btConvPrsSave")->click();
  ASSERT_EQ(f.prompts->told.size(), 1u);
  EXPECT_TRUE(f.prompts->told[0].contains("9999999999 is out of range (-2147483648 to 2147483647)"))
      << f.prompts->told[0].toStdString();
  // The refused save leaves the in-memory preset at 1500.
  EXPECT_EQ(FindPresetByName(f.form->presets(), "Mp4")->mp4.video_bitrate, 1500);

  // Nor is a preset added from it.
  f.prompts->name = "Copy";
  f.Control<QPushButton>("btConvPrsAdd")->click();
  // Add from the same shown values is refused too, with a second message.
  EXPECT_EQ(f.prompts->told.size(), 2u);
  EXPECT_FALSE(FindPresetByName(f.form->presets(), "Copy"));

  // The maximum itself is accepted, so the upper bound is inclusive.
  bitrate->setText("2147483647");
  f.Control<QPushButton>("btConvPrsSave")->click();
  EXPECT_EQ(f.prompts->told.size(), 2u);
  EXPECT_EQ(f.ReloadedPreset("Mp4")->mp4.video_bitrate, 2147483647);
}

}  // namespace
}  // namespace qs::test
