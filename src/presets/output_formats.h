// The output formats as one table that every consumer walks: the settings
// file's "format" texts, the preset editor's format items and the controls
// of its pages, the record a conversion reads, who converts, the output
// extension, and what the encoder's command line takes from each codec text
// (container, codec, DVD target). A new format is a row here, its keys in
// the settings file's key table, and its presets in the starting settings.
//
// Codec texts are compared exactly, case included. Each codec list ends
// with a row for texts outside the list ("otherwise"), so every text a
// settings file may hold gives a defined result.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qs {

struct cl_Conv_Preset;
struct cl_FFMpeg_Profile;

// The output format codes a preset stores.
enum class OutputFormatCode : std::uint8_t {
  kAvi = 0,
  kWmv = 1,
  kMpeg = 2,
  kDvd = 3,
  kMpeg4 = 4,
  kRealMedia = 5,
  kQuickTime = 6,
  k3gp = 7,
  kPsp = 8,
  kIpod = 9,
  kFlash = 10,
  kAudio = 11,
  // Added after the first twelve: today's codecs, a quality mode, 10-bit.
  kMp4Today = 12,
  kMatroska = 13,
  kWebm = 14,
};

enum class ConvertedBy {
  kReencoder,       // the re-encoding component (AVI, Windows Media)
  kEncoderProgram,  // data/ffmpeg with a command line built from the preset
};

// One codec text of a format and what it stands for.
struct CodecRow {
  std::string_view text;       // the codec text; empty in the "otherwise" row
  bool offered = true;         // an item of the editor's list (in list order)
  std::string_view container;  // "-f" value, where this list chooses the container
  std::string_view codec;      // after "-vcodec" / "-acodec"; empty gives no option
  std::string_view extension;  // output extension, where this list chooses it
  std::string_view target;     // DVD: "dvd", "vcd" or "svcd" for "-target"
  bool mono_8000 = false;      // the audio is forced to 8000 Hz, one channel
  bool ten_bit = false;        // the video codec may be written with 10 bits per sample
};

// A format's video or audio codec texts, ending with the "otherwise" row.
// Empty for formats whose codec is not chosen from a fixed list (AVI takes
// installed compressors, WMV profiles).
struct CodecList {
  std::span<const CodecRow> rows;

  // The first row whose text equals `text`, else the "otherwise" row; null
  // only for an empty list.
  const CodecRow* Match(std::string_view text) const;
  // The editor's items, in order.
  std::vector<std::string_view> Items() const;
};

// Which codec text chooses the container or the extension.
enum class ChosenBy { kFormat, kVideoCodec, kAudioCodec };

// One list control of the preset editor: its items and the item it shows
// when the window is created.
struct EditorList {
  std::span<const std::string_view> items;
  std::string_view initial;
};

// What a control of a format's editor page edits.
enum class EditorField : std::uint8_t {
  kVideoCodec,       // a combo of the format's video codec items
  kAudioCodec,       // a combo of the format's audio codec items
  kVideoCompressor,  // AVI: the installed video compressors, with a settings button
  kAudioCompressor,  // AVI: the installed audio compressors, with a settings button
  kSize,             // `width`, `height` and `original_size` by the size rule
  kVideoBitrate,
  kFrameRate,
  kAspect,
  kAudioBitrate,
  kSampleRate,
  kChannels,
  kBitsPerSample,  // `audio_bps`
  kTvSystem,       // DVD: `special`
  kQuality,        // WMV: `video_quality`, a track bar from 0 to 100; else `quality`
  kRateControl,    // `rate_control`
  kSpeed,          // `speed`
  kBitDepth,       // `bit_depth`
};

// One control of an editor page, in the page's order from the top. A
// control with list items is a combo; one without is an edit for whole
// numbers (the codec and compressor combos take their items elsewhere).
struct EditorControl {
  EditorField field;
  std::string_view label;       // the text in front of it ("Video format", "Bitrate")
  std::string_view name;        // its object name ("cbMp4VideoCodecs")
  std::string_view accessible;  // its accessible name when not the label ("Video bitrate")
  EditorList list;              // the items (none for an edit) and the initial item
  int initial = 0;              // an edit's initial number; the size's width
  int initial_height = 0;       // the size's height
  // Size: the infix of the width and height edits and the "x" label
  // ("MP4": edMP4Width, lbMP4X, edMP4Height); empty when the size list is
  // fixed and has no edits. A compressor: its settings button's name.
  std::string_view companion;
};

// A format's page of the preset editor.
struct EditorPage {
  std::string_view page;  // "tsMPEG4", ...
  std::span<const EditorControl> controls;

  // The control that edits `field`, or null when the page has none.
  const EditorControl* Find(EditorField field) const;
};

// Where a format's settings record lives in a preset: a member every preset
// has always had (`mpg`, `mp4`, ...), or, for a format added after the first
// twelve, the slot of cl_Conv_Preset::added_records that its code selects.
// Empty for WMV, whose settings are the cl_WMV record `wmv`.
class RecordSlot {
 public:
  constexpr RecordSlot() = default;
  constexpr RecordSlot(cl_FFMpeg_Profile cl_Conv_Preset::*member) : member_(member) {}
  static constexpr RecordSlot Added(OutputFormatCode code) {
    RecordSlot slot;
    slot.added_ = static_cast<int>(code);
    return slot;
  }

  // The record in `preset`; null for the empty slot.
  cl_FFMpeg_Profile* In(cl_Conv_Preset& preset) const;
  const cl_FFMpeg_Profile* In(const cl_Conv_Preset& preset) const;
  explicit constexpr operator bool() const { return member_ || added_ >= 0; }

 private:
  cl_FFMpeg_Profile cl_Conv_Preset::*member_ = nullptr;
  int added_ = -1;  // the format code
};

struct OutputFormat {
  OutputFormatCode code;
  std::string_view format_text;  // the "format" text of the settings file
  std::string_view editor_item;  // the item text of the editor's format list
  RecordSlot record;             // the record a conversion with this format reads
  std::string_view record_name;  // "avi", "wmv", "mpg", ... as the preset calls it
  ConvertedBy converted_by;
  // The job's script resizes to the record's frame size (WMV, MPEG 1/2 and
  // DVD are sized by their converter instead).
  bool sized_by_script = false;
  // The script keeps the source's pixel format (bit depth, chroma) rather
  // than naming a YUY2 clip, which the first twelve formats' scripts do.
  bool keeps_pixel_format = false;
  std::string_view extension;                 // given to AppendNewSuffix, no dot
  ChosenBy extension_by = ChosenBy::kFormat;  // a codec text may replace it
  std::string_view container;                 // "-f" value when the format chooses it
  ChosenBy container_by = ChosenBy::kFormat;
  CodecList video;
  CodecList audio;
  EditorPage editor;
};

inline constexpr std::size_t kOutputFormatCount = 15;
// The codes from this one on are formats added after the first twelve;
// their records are cl_Conv_Preset::added_records.
inline constexpr std::size_t kFirstAddedFormat = 12;
inline constexpr std::size_t kAddedFormatCount = kOutputFormatCount - kFirstAddedFormat;

// The table, indexed by code.
const std::array<OutputFormat, kOutputFormatCount>& OutputFormats();

// The format with `code`, or null when the code is not one of the twelve.
const OutputFormat* FindOutputFormat(OutputFormatCode code);

// The editor's format selector, in its item order ("AVI", "MPEG 1, 2",
// "MPEG 4", "WMV", ...).
std::span<const OutputFormatCode> EditorFormatOrder();

// "format" text -> code, compared case-sensitively. Any text that is not one
// of the other format texts gives WMV, "WMV" and "wmv" included.
OutputFormatCode FormatCodeFromText(std::string_view text);

// Whether `code` is one of the formats added after the first twelve.
bool IsAddedFormat(OutputFormatCode code);

// Code -> "format" text; empty for a code outside the table.
std::string_view FormatTextFromCode(OutputFormatCode code);

// The extension (no dot) of the output file of a conversion with `preset`:
// the format's extension, replaced where the format's codec decides it
// (".vob"/".dat", ".3gp"/".3g2", ".flv"/".swf", the audio extensions).
// Empty for a code outside the table.
std::string_view TargetExtension(const cl_Conv_Preset& preset);

// The record a conversion with the preset's format reads, or null for WMV
// and for codes outside the table.
const cl_FFMpeg_Profile* RecordForFormat(const cl_Conv_Preset& preset);
// The record of the format `code` in `preset` (the editor's page of that
// format edits it), or null for WMV and for codes outside the table.
cl_FFMpeg_Profile* RecordOf(cl_Conv_Preset& preset, OutputFormatCode code);

// Item lists the editor's pages share.
namespace editor_items {
inline constexpr std::string_view kSizes[] = {
    "Original",  "80 x 60",   "96 x 72",   "128 x 96",  "160 x 320", "176 x 120",
    "176 x 144", "192 x 144", "240 x 180", "320 x 200", "320 x 240", "352 x 240",
    "352 x 288", "640 x 480", "720 x 280", "720 x 576", "768 x 576", "Custom"};
inline constexpr std::string_view kFrameRates[] = {
    "Original", "1 fps",  "2 fps",      "3 fps",  "5 fps",  "10 fps",     "12 fps",
    "15 fps",   "20 fps", "23.976 fps", "24 fps", "25 fps", "29.976 fps", "30 fps"};
inline constexpr std::string_view kAspects[] = {"Original", "4:3", "16:9"};
inline constexpr std::string_view kAudioBitrates[] = {"32", "48", "64", "96", "128", "192"};
inline constexpr std::string_view kSampleRates[] = {"8000",  "11025", "16000", "22050",
                                                    "32000", "44100", "48000"};
inline constexpr std::string_view kChannels[] = {"1", "2"};
inline constexpr std::string_view kVideoBitrates[] = {"64",  "128",  "160",  "192", "256",
                                                      "384", "512",  "576",  "640", "768",
                                                      "900", "1500", "2000", "2500"};

// The pages of the formats added after the first twelve.
inline constexpr std::string_view kTodaySizes[] = {"Original",    "640 x 360",   "854 x 480",
                                                   "1280 x 720",  "1920 x 1080", "2560 x 1440",
                                                   "3840 x 2160", "Custom"};
inline constexpr std::string_view kTodayFrameRates[] = {"Original", "23.976 fps", "24 fps",
                                                        "25 fps",   "29.97 fps",  "30 fps",
                                                        "50 fps",   "59.94 fps",  "60 fps"};
inline constexpr std::string_view kRateControls[] = {"Constant quality", "Average bitrate"};
// The encoders' speed presets by their common names, fastest first.
inline constexpr std::string_view kSpeeds[] = {
    "ultrafast", "superfast", "veryfast", "faster", "fast", "medium", "slow", "slower", "veryslow"};
inline constexpr std::string_view kBitDepths[] = {"8", "10"};
inline constexpr std::string_view kTodayAudioBitrates[] = {"64",  "96",  "128", "160", "192",
                                                           "256", "320", "384", "448", "640"};
// "Original" keeps the source's value (0 in the record).
inline constexpr std::string_view kTodaySampleRates[] = {"Original", "44100", "48000"};
inline constexpr std::string_view kTodayChannels[] = {"Original", "1", "2", "6"};
}  // namespace editor_items

}  // namespace qs
