// The output-format table: codes and texts, extensions, and the preset
// editor's item lists.
#include "presets/output_formats.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "presets/preset_model.h"

namespace qs {
namespace {

using Items = std::vector<std::string_view>;

// The table's entry at each index has that index as its code, and its format text maps to the code
// and back. So FormatCodeFromText and FormatTextFromCode agree with the table for every entry.
TEST(OutputFormats, TableIsIndexedByCodeAndTextsRoundTrip) {
  const auto& formats = OutputFormats();
  for (std::size_t index = 0; index < formats.size(); ++index) {
    const auto code = static_cast<OutputFormatCode>(index);
    EXPECT_EQ(formats[index].code, code);
    EXPECT_EQ(FormatCodeFromText(formats[index].format_text), code);
    EXPECT_EQ(FormatTextFromCode(code), formats[index].format_text);
  }
  // Code 15 is past the table and finds no entry. An out-of-range code gives an empty text instead
  // of failing.
  EXPECT_EQ(FindOutputFormat(static_cast<OutputFormatCode>(15)), nullptr);
  EXPECT_EQ(FormatTextFromCode(static_cast<OutputFormatCode>(200)), "");
  EXPECT_EQ(formats[6].editor_item, "Quicktime");
  // AVI and WMV (codes 0 and 1) are converted by the reencoder, and MPEG (code 2) by the encoder
  // program.
  EXPECT_EQ(formats[0].converted_by, ConvertedBy::kReencoder);
  EXPECT_EQ(formats[1].converted_by, ConvertedBy::kReencoder);
  EXPECT_EQ(formats[2].converted_by, ConvertedBy::kEncoderProgram);
}

// Format texts match exactly, with case and spaces counting. Any text that matches none, the empty
// one included, gives kWmv, so WMV and an unknown text cannot be told apart by the code.
TEST(OutputFormats, UnknownFormatTextsMeanWmv) {
  for (const char* text : {"WMV", "wmv", "XYZ", "", " AVI", "avi", "Mpeg4", "AUDIO"})
    EXPECT_EQ(FormatCodeFromText(text), OutputFormatCode::kWmv) << '"' << text << '"';
}

// Each case sets the format code, may fill one record through set, and checks the extension
// TargetExtension picks.
TEST(OutputFormats, TargetExtension) {
  struct Case {
    std::uint8_t format;
    void (*set)(cl_Conv_Preset&);
    const char* extension;
  };
  // Formats with several extensions choose by the codec text in their own record, matched exactly.
  // Only DVD gives vob, so lowercase dvd falls to dat, and an audio codec not in the list, such as
  // lowercase mp3, gives wav. Code 12 reads added_records[0], and the unknown code 15 gives no
  // extension.
  const Case cases[] = {
      {0, nullptr, "avi"},
      {1, nullptr, "wmv"},
      {2, nullptr, "mpg"},
      {3, [](cl_Conv_Preset& p) { p.dvd.video_codec = "DVD"; }, "vob"},
      {3, [](cl_Conv_Preset& p) { p.dvd.video_codec = "VCD"; }, "dat"},
      {3, [](cl_Conv_Preset& p) { p.dvd.video_codec = "dvd"; }, "dat"},
      {4, nullptr, "mp4"},
      {5, nullptr, "rm"},
      {6, nullptr, "mov"},
      {7, [](cl_Conv_Preset& p) { p.three_gp.video_codec = "3GP"; }, "3gp"},
      {7, [](cl_Conv_Preset& p) { p.three_gp.video_codec = "3GP2"; }, "3g2"},
      {8, nullptr, "mp4"},
      {9, nullptr, "mp4"},
      {10, [](cl_Conv_Preset& p) { p.fl.video_codec = "Flash VIDEO (FLV)"; }, "flv"},
      {10, [](cl_Conv_Preset& p) { p.fl.video_codec = "Standard FLASH File (SWF)"; }, "swf"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "MP3"; }, "mp3"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "MP2"; }, "mp2"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "OGG Vorbis"; }, "ogg"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "MPEG 4 AAC"; }, "m4a"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "AC3"; }, "ac3"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "FLAC"; }, "flac"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "MMF"; }, "mmf"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "WAV (PCM 24 bit)"; }, "wav"},
      {11, [](cl_Conv_Preset& p) { p.audio.audio_codec = "mp3"; }, "wav"},
      // The extension follows the preset's own record, not another format's.
      {11, [](cl_Conv_Preset& p) { p.mp4.audio_codec = "MP3"; }, "wav"},
      {12, [](cl_Conv_Preset& p) { p.added_records[0].video_codec = "AV1"; }, "mp4"},
      {13, nullptr, "mkv"},
      {14, nullptr, "webm"},
      {15, nullptr, ""},
  };
  // A fresh default preset for each case, so one case's record values never reach the next.
  for (const Case& c : cases) {
    cl_Conv_Preset preset;
    preset.format = static_cast<OutputFormatCode>(c.format);
    if (c.set) c.set(preset);
    EXPECT_EQ(TargetExtension(preset), c.extension) << "format " << int(c.format);
  }
}

// RecordForFormat returns a pointer into the preset, not a copy, and the address checks prove
// which member is used. kMatroska and kWebm use added_records slots 1 and 2.
TEST(OutputFormats, FormatChoosesTheRecordWithoutTouchingAny) {
  cl_Conv_Preset preset;
  preset.mp4.video_codec = "MPEG 4 H264";
  preset.audio.audio_codec = "MP3";
  const cl_Conv_Preset before = preset;
  // Setting only format switches which record is read; the codec texts set earlier stay in their
  // records.
  preset.format = OutputFormatCode::kMpeg4;
  ASSERT_NE(RecordForFormat(preset), nullptr);
  EXPECT_EQ(RecordForFormat(preset)->video_codec, "MPEG 4 H264");
  preset.format = OutputFormatCode::kAudio;
  EXPECT_EQ(RecordForFormat(preset)->audio_codec, "MP3");
  EXPECT_EQ(RecordForFormat(preset), &preset.audio);
  preset.format = OutputFormatCode::k3gp;
  EXPECT_EQ(RecordForFormat(preset), &preset.three_gp);
  preset.format = OutputFormatCode::kWmv;
  EXPECT_EQ(RecordForFormat(preset), nullptr);  // WMV reads the cl_WMV record
  // The formats added after the first twelve have a slot each.
  preset.format = OutputFormatCode::kMatroska;
  EXPECT_EQ(RecordForFormat(preset), &preset.added_records[1]);
  EXPECT_EQ(RecordOf(preset, OutputFormatCode::kWebm), &preset.added_records[2]);
  EXPECT_TRUE(IsAddedFormat(OutputFormatCode::kMp4Today));
  EXPECT_FALSE(IsAddedFormat(OutputFormatCode::kAudio));
  EXPECT_FALSE(IsAddedFormat(static_cast<OutputFormatCode>(15)));
  preset.format = before.format;
  // Only format was changed, so restoring it and comparing the whole preset shows that the lookups
  // wrote nothing.
  EXPECT_EQ(preset, before);
}

// Each non-empty codec list ends with an empty, not-offered row, which Match returns for any text
// it does not know. Every other row has text, and Match finds that row itself, so no earlier row
// shares its text.
TEST(OutputFormats, EveryCodecListEndsWithOneOtherwiseRowAndMatchesItsItems) {
  for (const OutputFormat& format : OutputFormats()) {
    for (const CodecList* list : {&format.video, &format.audio}) {
      if (list->rows.empty()) continue;
      EXPECT_TRUE(list->rows.back().text.empty()) << format.format_text;
      EXPECT_FALSE(list->rows.back().offered) << format.format_text;
      for (std::size_t i = 0; i + 1 < list->rows.size(); ++i) {
        const CodecRow& row = list->rows[i];
        EXPECT_FALSE(row.text.empty()) << format.format_text;
        EXPECT_EQ(list->Match(row.text), &row) << row.text;
      }
      EXPECT_EQ(list->Match("no such codec"), &list->rows.back()) << format.format_text;
    }
  }
}

// The editor's lists of one format's page, exactly as the window offers
// them; every initial item is one of its list's items.
struct EditorListsRow {
  // These are the expected page name, the video and audio codec items in order, and each list's
  // initial selection. An empty list with an empty initial means the page offers no such choice.
  OutputFormatCode code;
  const char* page;
  Items video;
  const char* video_initial;
  Items audio;
  const char* audio_initial;
};

const EditorListsRow kEditorListsRows[] = {
    {OutputFormatCode::kMpeg,
     "tsMpeg12",
     {"MPEG 1", "MPEG 2"},
     "MPEG 1",
     {"MPEG 1 Layer 2"},
     "MPEG 1 Layer 2"},
    {OutputFormatCode::kMpeg4,
     "tsMPEG4",
     {"MPEG 4 H263", "MPEG 4 H264"},
     "MPEG 4 H264",
     {"MP3", "OGG Vorbis", "MPEG 4 AAC", "AC3"},
     "MP3"},
    {OutputFormatCode::kRealMedia,
     "tsRealMedia",
     {"Real Media Video"},
     "Real Media Video",
     {"Real Media Audio"},
     "Real Media Audio"},
    {OutputFormatCode::kQuickTime,
     "tsQuicktime",
     {"MPEG 4"},
     "MPEG 4",
     {"MPEG 4 AAC"},
     "MPEG 4 AAC"},
    {OutputFormatCode::k3gp, "ts3GP", {"3GP", "3GP2"}, "3GP", {"AMR", "Mpeg4 AAC"}, "AMR"},
    {OutputFormatCode::kPsp,
     "tsPSP",
     {"PSP Video H264", "PSP Video Mpeg4"},
     "PSP Video H264",
     {"Mpeg 4 AAC"},
     "Mpeg 4 AAC"},
    {OutputFormatCode::kIpod,
     "tsIPod",
     {"iPod Video H264", "iPod Video Mpeg4"},
     "iPod Video Mpeg4",
     {"Mpeg 4 AAC"},
     "Mpeg 4 AAC"},
    {OutputFormatCode::kFlash,
     "tsFLASH",
     {"Flash VIDEO (FLV)", "Standard FLASH File (SWF)"},
     "Flash VIDEO (FLV)",
     {},
     ""},
    {OutputFormatCode::kAudio,
     "tsAudio",
     {},
     "",
     {"MP2", "MP3", "OGG Vorbis", "AC3", "WAV (PCM 8 bit)", "WAV (PCM 16 bit)", "WAV (PCM 24 bit)",
      "WAV (PCM 32 bit)"},
     "MP3"},
    {OutputFormatCode::kDvd, "tsDVD", {"DVD", "VCD", "SVCD"}, "DVD", {}, ""},
    {OutputFormatCode::kMp4Today,
     "tsMP4X",
     {"H.264", "H.265", "AV1"},
     "H.265",
     {"AAC", "Opus", "AC3", "MP3"},
     "AAC"},
    {OutputFormatCode::kMatroska,
     "tsMKV",
     {"H.264", "H.265", "AV1", "VP9"},
     "H.265",
     {"AAC", "Opus", "FLAC", "AC3", "MP3"},
     "Opus"},
    {OutputFormatCode::kWebm, "tsWEBM", {"VP9", "AV1"}, "VP9", {"Opus"}, "Opus"},
    // Installed compressors and profiles, not fixed lists.
    {OutputFormatCode::kAvi, "tsAVI", {}, "", {}, ""},
    {OutputFormatCode::kWmv, "tsWMV", {}, "", {}, ""},
};

TEST(EditorLists, CodecItemsAndInitialSelections) {
  // A page without the field's control gives an empty initial, which is what rows with no list
  // expect.
  auto initial = [](const EditorPage& page, EditorField field) {
    const EditorControl* control = page.Find(field);
    return control ? control->list.initial : std::string_view();
  };
  for (const EditorListsRow& row : kEditorListsRows) {
    // Dereferenced without a check: every code in the rows must be in the table.
    const OutputFormat& format = *FindOutputFormat(row.code);
    EXPECT_EQ(format.editor.page, row.page);
    EXPECT_EQ(format.video.Items(), row.video) << row.page;
    EXPECT_EQ(initial(format.editor, EditorField::kVideoCodec), row.video_initial) << row.page;
    EXPECT_EQ(format.audio.Items(), row.audio) << row.page;
    EXPECT_EQ(initial(format.editor, EditorField::kAudioCodec), row.audio_initial) << row.page;
  }
}

// The control of `field` on the page of `code`; a failure when there is none.
const EditorControl& ControlOf(OutputFormatCode code, EditorField field) {
  // A static empty control, so the reference returned after ADD_FAILURE stays valid and the test
  // goes on.
  static const EditorControl kNone{};
  const EditorControl* control = FindOutputFormat(code)->editor.Find(field);
  if (!control) ADD_FAILURE() << "no control " << int(field) << " on format " << int(code);
  return control ? *control : kNone;
}

// Copies the items into an Items vector so they compare with a braced list.
Items ItemsOf(const EditorControl& control) {
  return Items(control.list.items.begin(), control.list.items.end());
}

// Checks the item arrays that pages share, the initials on single pages, the label order of a few
// pages, and two rules that hold for every page.
TEST(EditorLists, SharedListsAndThePagesThatDiffer) {
  using namespace editor_items;
  using enum OutputFormatCode;
  using F = EditorField;
  // Items as written, not 160 x 120 and 720 x 480.
  EXPECT_EQ(std::size(kSizes), 18u);
  EXPECT_EQ(kSizes[4], "160 x 320");
  EXPECT_EQ(kSizes[14], "720 x 280");
  EXPECT_EQ(std::size(kFrameRates), 14u);
  EXPECT_EQ(kFrameRates[12], "29.976 fps");
  EXPECT_EQ(std::size(kVideoBitrates), 14u);

  // A size control holds its initial choice twice: as list text and as width and height numbers.
  // Its companion names the page's edit fields.
  const EditorControl& mpeg4_size = ControlOf(kMpeg4, F::kSize);
  EXPECT_EQ(mpeg4_size.list.initial, "768 x 576");
  EXPECT_EQ(mpeg4_size.initial, 768);
  EXPECT_EQ(mpeg4_size.initial_height, 576);
  EXPECT_EQ(mpeg4_size.companion, "MP4");  // edMP4Width, lbMP4X, edMP4Height
  EXPECT_EQ(ControlOf(kMpeg4, F::kVideoBitrate).initial, 1000);
  EXPECT_TRUE(ControlOf(kMpeg4, F::kVideoBitrate).list.items.empty());  // an edit, not a combo

  // Pages can share a field but not its items or initial; here the 3GP sample rates start at 8000.
  EXPECT_EQ(ControlOf(k3gp, F::kAspect).list.initial, "4:3");
  EXPECT_EQ(ItemsOf(ControlOf(k3gp, F::kSampleRate)),
            (Items{"8000", "16000", "24000", "32000", "44100", "48000"}));
  EXPECT_EQ(ControlOf(k3gp, F::kSampleRate).list.initial, "8000");

  // PSP and iPod have their own size and frame-rate lists instead of the shared ones.
  EXPECT_EQ(ItemsOf(ControlOf(kPsp, F::kSize)), (Items{"368 x 208", "320 x 240", "160 x 112"}));
  EXPECT_TRUE(ControlOf(kPsp, F::kSize).companion.empty());  // no size edits
  EXPECT_EQ(ItemsOf(ControlOf(kPsp, F::kFrameRate)), (Items{"15.95 fps", "29.97 fps"}));
  EXPECT_EQ(ControlOf(kPsp, F::kVideoBitrate).list.initial, "128");
  EXPECT_EQ(ControlOf(kIpod, F::kSize).list.items.size(), 8u);
  EXPECT_EQ(ControlOf(kIpod, F::kSize).list.initial, "320 x 240");
  EXPECT_EQ(ItemsOf(ControlOf(kIpod, F::kFrameRate)),
            (Items{"14.985 fps", "15.95 fps", "23.976 fps", "25 fps", "29.97 fps"}));
  EXPECT_EQ(ControlOf(kIpod, F::kFrameRate).list.initial, "23.976 fps");

  EXPECT_EQ(ItemsOf(ControlOf(kAvi, F::kBitsPerSample)), (Items{"8", "16"}));
  EXPECT_EQ(ControlOf(kAvi, F::kBitsPerSample).list.initial, "16");
  EXPECT_EQ(ControlOf(kAvi, F::kVideoCompressor).companion, "btAVIVidSettings");
  // Edit controls have no list, so their numeric initial is checked.
  EXPECT_EQ(ControlOf(kWmv, F::kQuality).initial, 90);
  EXPECT_EQ(ControlOf(kWmv, F::kVideoBitrate).initial, 2000);
  EXPECT_EQ(ControlOf(kWmv, F::kAudioBitrate).initial, 192);
  EXPECT_EQ(ControlOf(kAudio, F::kAudioBitrate).initial, 1000);
  EXPECT_EQ(ControlOf(kDvd, F::kTvSystem).list.initial, "PAL");

  // The labels of a page, in its order from the top.
  auto labels = [](OutputFormatCode code) {
    // Collects labels in control order. Labels may repeat, as Bitrate does on RealMedia and
    // Matroska, because controls are told apart by field.
    Items items;
    for (const EditorControl& control : FindOutputFormat(code)->editor.controls)
      items.push_back(control.label);
    return items;
  };
  EXPECT_EQ(labels(kAvi), (Items{"Video codec", "Resize", "Frame rate", "Audio codec", "Channels",
                                 "Sample rate", "BPS"}));
  EXPECT_EQ(labels(kRealMedia),
            (Items{"Video format", "Resize", "Bitrate", "Frame rate", "Aspect ratio", "Audio codec",
                   "Bitrate", "Sample rate", "Channels"}));
  EXPECT_EQ(labels(kFlash), (Items{"Video format", "Resize", "Frame rate", "Aspect ratio"}));
  EXPECT_EQ(labels(kAudio), (Items{"Audio codec", "Bitrate", "Sample rate", "Channels"}));
  EXPECT_EQ(labels(kMatroska), (Items{"Video codec", "Resize", "Rate control", "Quality", "Bitrate",
                                      "Speed", "Bit depth", "Frame rate", "Aspect ratio",
                                      "Audio codec", "Bitrate", "Sample rate", "Channels"}));
  // Only today's codecs that may be written with 10 bits offer it.
  for (const CodecRow& row : FindOutputFormat(kMatroska)->video.rows)
    EXPECT_EQ(row.ten_bit, row.text != "H.264" && !row.text.empty()) << row.text;

  // Every initial item is one of its list's items; every control of a page
  // edits another field.
  for (const OutputFormat& format : OutputFormats()) {
    // Fields already seen on this page; the count taken before each push finds a second control
    // for the same field.
    std::vector<EditorField> fields;
    for (const EditorControl& control : format.editor.controls) {
      EXPECT_EQ(std::count(fields.begin(), fields.end(), control.field), 0) << format.editor.page;
      fields.push_back(control.field);
      const EditorList& list = control.list;
      // Edit controls have no items, so there is no list to hold their initial.
      if (list.items.empty()) continue;
      EXPECT_NE(std::find(list.items.begin(), list.items.end(), list.initial), list.items.end())
          << format.editor.page << ": " << list.initial;
    }
  }
}

// EditorFormatOrder gives codes in the selector's order, which is not code order: WMV, code 1,
// comes fourth, after MPEG 4.
TEST(EditorLists, FormatSelectorOrder) {
  std::vector<std::string_view> items;
  for (OutputFormatCode code : EditorFormatOrder())
    items.push_back(FindOutputFormat(code)->editor_item);
  EXPECT_EQ(items, (Items{"AVI", "MPEG 1, 2", "MPEG 4", "WMV", "VCD,SVCD,DVD", "Real Media",
                          "Quicktime", "3GP, 3GPP", "iPod", "PSP", "FLASH Video", "Extract Audio",
                          "MP4 (H.264, H.265, AV1)", "Matroska (MKV)", "WebM"}));
}

}  // namespace
}  // namespace qs
