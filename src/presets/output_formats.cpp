#include "presets/output_formats.h"

#include "presets/preset_model.h"

// The tables name only the members a row sets; the rest keep their defaults
// on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace qs {
namespace {

using namespace editor_items;

// --- Codec texts, in the editor's order, then those only settings files
// may hold, then "otherwise".

constexpr CodecRow kMpegVideo[] = {
    {.text = "MPEG 1", .container = "mpeg"},
    {.text = "MPEG 2", .container = "vob"},
    {.offered = false, .container = "vob"},
};
constexpr CodecRow kMpegAudio[] = {
    {.text = "MPEG 1 Layer 2"},
    {.offered = false},
};

// DVD: the "Output" radio buttons; the TV system is the record's `special`.
constexpr CodecRow kDvdVideo[] = {
    {.text = "DVD", .extension = "vob", .target = "dvd"},
    {.text = "VCD", .extension = "dat", .target = "vcd"},
    {.text = "SVCD", .extension = "dat", .target = "svcd"},
    {.offered = false, .extension = "dat"},
};

constexpr CodecRow kMpeg4Video[] = {
    {.text = "MPEG 4 H263", .codec = "mpeg4"},
    {.text = "MPEG 4 H264", .codec = "h264"},
    {.offered = false, .codec = "mpeg4"},
};
constexpr CodecRow kMpeg4Audio[] = {
    {.text = "MP3", .codec = "mp3"},        {.text = "OGG Vorbis", .codec = "vorbis"},
    {.text = "MPEG 4 AAC", .codec = "aac"}, {.text = "AC3", .codec = "ac3"},
    {.offered = false, .codec = "aac"},
};

constexpr CodecRow kRealVideo[] = {
    {.text = "Real Media Video", .codec = "rv20"},
    {.offered = false, .codec = "rv20"},
};
constexpr CodecRow kRealAudio[] = {
    {.text = "Real Media Audio"},
    {.offered = false},
};

constexpr CodecRow kQuickTimeVideo[] = {
    {.text = "MPEG 4", .codec = "h264"},
    {.offered = false, .codec = "h264"},
};
constexpr CodecRow kQuickTimeAudio[] = {
    {.text = "MPEG 4 AAC", .codec = "aac"},
    {.offered = false, .codec = "aac"},
};

constexpr CodecRow k3gpVideo[] = {
    {.text = "3GP", .container = "3gp", .codec = "h264", .extension = "3gp"},
    {.text = "3GP2", .container = "3g2", .codec = "h264", .extension = "3g2"},
    {.offered = false, .container = "3g2", .codec = "h264", .extension = "3g2"},
};
constexpr CodecRow k3gpAudio[] = {
    {.text = "AMR", .codec = "amr_nb"},
    {.text = "Mpeg4 AAC", .codec = "aac"},
    // Not offered by the editor; narrowband AMR asks for 8000 Hz mono.
    {.text = "AMR NB", .offered = false, .codec = "aac", .mono_8000 = true},
    {.text = "AMR WB", .offered = false, .codec = "aac", .mono_8000 = true},
    {.offered = false, .codec = "aac"},
};

constexpr CodecRow kPspVideo[] = {
    {.text = "PSP Video H264", .codec = "h264"},
    {.text = "PSP Video Mpeg4", .codec = "mpeg4"},
    {.offered = false, .codec = "mpeg4"},
};
constexpr CodecRow kIpodVideo[] = {
    {.text = "iPod Video H264", .codec = "h264"},
    {.text = "iPod Video Mpeg4", .codec = "mpeg4"},
    {.offered = false, .codec = "mpeg4"},
};
constexpr CodecRow kPortableAudio[] = {
    {.text = "Mpeg 4 AAC", .codec = "aac"},
    {.offered = false, .codec = "aac"},
};

constexpr CodecRow kFlashVideo[] = {
    {.text = "Flash VIDEO (FLV)", .container = "flv", .codec = "flv", .extension = "flv"},
    {.text = "Standard FLASH File (SWF)", .container = "swf", .extension = "swf"},
    {.offered = false, .container = "swf", .extension = "swf"},
};

constexpr CodecRow kExtractAudio[] = {
    {.text = "MP2", .container = "mp2", .codec = "mp2", .extension = "mp2"},
    {.text = "MP3", .container = "mp3", .codec = "mp3", .extension = "mp3"},
    {.text = "OGG Vorbis", .container = "ogg", .codec = "vorbis", .extension = "ogg"},
    {.text = "AC3", .container = "ac3", .codec = "ac3", .extension = "ac3"},
    {.text = "WAV (PCM 8 bit)", .container = "wav", .codec = "pcm_s8", .extension = "wav"},
    {.text = "WAV (PCM 16 bit)", .container = "wav", .codec = "pcm_s16le", .extension = "wav"},
    {.text = "WAV (PCM 24 bit)", .container = "wav", .codec = "pcm_s24le", .extension = "wav"},
    {.text = "WAV (PCM 32 bit)", .container = "wav", .codec = "pcm_s32le", .extension = "wav"},
    {.text = "MPEG 4 AAC",
     .offered = false,
     .container = "mp4",
     .codec = "aac",
     .extension = "m4a"},
    {.text = "FLAC", .offered = false, .container = "flac", .codec = "flac", .extension = "flac"},
    {.text = "MMF", .offered = false, .container = "mmf", .codec = "mmf", .extension = "mmf"},
    {.offered = false, .extension = "wav"},
};

// --- Editor lists of single pages.

constexpr std::string_view k3gpSampleRates[] = {"8000",  "16000", "24000",
                                                "32000", "44100", "48000"};
constexpr std::string_view kPspSizes[] = {"368 x 208", "320 x 240", "160 x 112"};
constexpr std::string_view kIpodSizes[] = {"160 x 120", "320 x 180", "320 x 240", "480 x 480",
                                           "640 x 272", "640 x 360", "720 x 306", "720 x 320"};
constexpr std::string_view kPspFrameRates[] = {"15.95 fps", "29.97 fps"};
constexpr std::string_view kIpodFrameRates[] = {"14.985 fps", "15.95 fps", "23.976 fps", "25 fps",
                                                "29.97 fps"};
constexpr std::string_view kBitsPerSample[] = {"8", "16"};
constexpr std::string_view kTvSystems[] = {"PAL", "NTSC"};

// The pages built alike (MPEG 1/2, MPEG 4, Real Media, QuickTime, 3GP):
// they differ in their codecs (and 3GP in its aspect and sample rates).
constexpr EditorPage MpegLikePage(std::string_view page, std::string_view video,
                                  std::string_view audio) {
  return {.page = page,
          .initial_video_codec = video,
          .initial_audio_codec = audio,
          .sizes = {kSizes, "768 x 576"},
          .initial_width = 768,
          .initial_height = 576,
          .frame_rates = {kFrameRates, "Original"},
          .aspects = {kAspects, "Original"},
          .initial_video_bitrate = 1000,
          .audio_bitrates = {kAudioBitrates, "128"},
          .sample_rates = {kSampleRates, "44100"},
          .channels = {kChannels, "2"}};
}

constexpr EditorPage k3gpPage = [] {
  EditorPage page = MpegLikePage("ts3GP", "3GP", "AMR");
  page.aspects.initial = "4:3";
  page.sample_rates = {k3gpSampleRates, "8000"};
  return page;
}();

constexpr EditorPage PortablePage(std::string_view page, std::string_view video, EditorList sizes,
                                  EditorList frame_rates) {
  return {.page = page,
          .initial_video_codec = video,
          .initial_audio_codec = "Mpeg 4 AAC",
          .sizes = sizes,
          .frame_rates = frame_rates,
          .aspects = {kAspects, "Original"},
          .video_bitrates = {kVideoBitrates, "128"},
          .audio_bitrates = {kAudioBitrates, "128"},
          .sample_rates = {kSampleRates, "44100"},
          .channels = {kChannels, "2"}};
}

constexpr EditorPage kAviPage = {.page = "tsAVI",
                                 .sizes = {kSizes, "Original"},
                                 .frame_rates = {kFrameRates, "Original"},
                                 .sample_rates = {kSampleRates, "44100"},
                                 .channels = {kChannels, "2"},
                                 .bits_per_sample = {kBitsPerSample, "16"}};

constexpr EditorPage kWmvPage = {.page = "tsWMV",
                                 .sizes = {kSizes, "Original"},
                                 .initial_video_bitrate = 2000,
                                 .initial_audio_bitrate = 192,
                                 .channels = {kChannels, "2"},
                                 .initial_quality = 90};

constexpr EditorPage kDvdPage = {
    .page = "tsDVD", .initial_video_codec = "DVD", .tv_systems = {kTvSystems, "PAL"}};

constexpr EditorPage kFlashPage = {.page = "tsFLASH",
                                   .initial_video_codec = "Flash VIDEO (FLV)",
                                   .sizes = {kSizes, "Original"},
                                   .frame_rates = {kFrameRates, "Original"},
                                   .aspects = {kAspects, "Original"}};

constexpr EditorPage kAudioPage = {.page = "tsAudio",
                                   .initial_audio_codec = "MP3",
                                   .initial_audio_bitrate = 1000,
                                   .sample_rates = {kSampleRates, "44100"},
                                   .channels = {kChannels, "2"}};

using enum ConvertedBy;
using enum ChosenBy;
using Code = OutputFormatCode;

const std::array<OutputFormat, kOutputFormatCount> kFormats = {{
    {Code::kAvi,
     "AVI",
     "AVI",
     &cl_Conv_Preset::avi,
     "avi",
     kReencoder,
     true,
     "avi",
     kFormat,
     "",
     kFormat,
     {},
     {},
     kAviPage},
    {Code::kWmv,
     "WMV",
     "WMV",
     nullptr,
     "wmv",
     kReencoder,
     false,
     "wmv",
     kFormat,
     "",
     kFormat,
     {},
     {},
     kWmvPage},
    {Code::kMpeg,
     "MPEG",
     "MPEG 1, 2",
     &cl_Conv_Preset::mpg,
     "mpg",
     kEncoderProgram,
     false,
     "mpg",
     kFormat,
     "",
     kVideoCodec,
     {kMpegVideo},
     {kMpegAudio},
     MpegLikePage("tsMpeg12", "MPEG 1", "MPEG 1 Layer 2")},
    {Code::kDvd,
     "DVD",
     "VCD,SVCD,DVD",
     &cl_Conv_Preset::dvd,
     "dvd",
     kEncoderProgram,
     false,
     "mpg",
     kVideoCodec,
     "",
     kFormat,
     {kDvdVideo},
     {},
     kDvdPage},
    {Code::kMpeg4,
     "MPEG4",
     "MPEG 4",
     &cl_Conv_Preset::mp4,
     "mp4",
     kEncoderProgram,
     true,
     "mp4",
     kFormat,
     "mp4",
     kFormat,
     {kMpeg4Video},
     {kMpeg4Audio},
     MpegLikePage("tsMPEG4", "MPEG 4 H264", "MP3")},
    {Code::kRealMedia,
     "RM",
     "Real Media",
     &cl_Conv_Preset::rm,
     "rm",
     kEncoderProgram,
     true,
     "rm",
     kFormat,
     "rm",
     kFormat,
     {kRealVideo},
     {kRealAudio},
     MpegLikePage("tsRealMedia", "Real Media Video", "Real Media Audio")},
    {Code::kQuickTime,
     "QT",
     "Quicktime",
     &cl_Conv_Preset::qt,
     "qt",
     kEncoderProgram,
     true,
     "mov",
     kFormat,
     "mov",
     kFormat,
     {kQuickTimeVideo},
     {kQuickTimeAudio},
     MpegLikePage("tsQuicktime", "MPEG 4", "MPEG 4 AAC")},
    {Code::k3gp,
     "3GP",
     "3GP, 3GPP",
     &cl_Conv_Preset::three_gp,
     "three_gp",
     kEncoderProgram,
     true,
     "3gp",
     kVideoCodec,
     "",
     kVideoCodec,
     {k3gpVideo},
     {k3gpAudio},
     k3gpPage},
    {Code::kPsp,
     "PSP",
     "PSP",
     &cl_Conv_Preset::psp,
     "psp",
     kEncoderProgram,
     true,
     "mp4",
     kFormat,
     "psp",
     kFormat,
     {kPspVideo},
     {kPortableAudio},
     PortablePage("tsPSP", "PSP Video H264", {kPspSizes, "368 x 208"},
                  {kPspFrameRates, "15.95 fps"})},
    {Code::kIpod,
     "iPod",
     "iPod",
     &cl_Conv_Preset::ipod,
     "ipod",
     kEncoderProgram,
     true,
     "mp4",
     kFormat,
     "mp4",
     kFormat,
     {kIpodVideo},
     {kPortableAudio},
     PortablePage("tsIPod", "iPod Video Mpeg4", {kIpodSizes, "320 x 240"},
                  {kIpodFrameRates, "23.976 fps"})},
    {Code::kFlash,
     "FLASH",
     "FLASH Video",
     &cl_Conv_Preset::fl,
     "fl",
     kEncoderProgram,
     true,
     "flv",
     kVideoCodec,
     "",
     kVideoCodec,
     {kFlashVideo},
     {},
     kFlashPage},
    {Code::kAudio,
     "Audio",
     "Extract Audio",
     &cl_Conv_Preset::audio,
     "audio",
     kEncoderProgram,
     true,
     "wav",
     kAudioCodec,
     "",
     kAudioCodec,
     {},
     {kExtractAudio},
     kAudioPage},
}};

constexpr OutputFormatCode kEditorOrder[] = {
    Code::kAvi,       Code::kMpeg, Code::kMpeg4, Code::kWmv, Code::kDvd,   Code::kRealMedia,
    Code::kQuickTime, Code::k3gp,  Code::kIpod,  Code::kPsp, Code::kFlash, Code::kAudio};

const CodecRow* ChosenRow(const OutputFormat& format, ChosenBy by, const cl_FFMpeg_Profile& p) {
  switch (by) {
    case kVideoCodec:
      return format.video.Match(p.video_codec);
    case kAudioCodec:
      return format.audio.Match(p.audio_codec);
    case kFormat:
      break;
  }
  return nullptr;
}

}  // namespace

const CodecRow* CodecList::Match(std::string_view text) const {
  for (const CodecRow& row : rows) {
    if (row.text == text || row.text.empty()) return &row;
  }
  return nullptr;
}

std::vector<std::string_view> CodecList::Items() const {
  std::vector<std::string_view> items;
  for (const CodecRow& row : rows) {
    if (row.offered) items.push_back(row.text);
  }
  return items;
}

const std::array<OutputFormat, kOutputFormatCount>& OutputFormats() {
  return kFormats;
}

const OutputFormat* FindOutputFormat(OutputFormatCode code) {
  const auto index = static_cast<std::size_t>(code);
  return index < kFormats.size() ? &kFormats[index] : nullptr;
}

std::span<const OutputFormatCode> EditorFormatOrder() {
  return kEditorOrder;
}

OutputFormatCode FormatCodeFromText(std::string_view text) {
  for (const OutputFormat& format : kFormats)
    if (format.format_text == text) return format.code;
  return Code::kWmv;  // WMV also stands for every text that names no format
}

std::string_view FormatTextFromCode(OutputFormatCode code) {
  const OutputFormat* format = FindOutputFormat(code);
  return format ? format->format_text : std::string_view();
}

std::string_view TargetExtension(const cl_Conv_Preset& preset) {
  const OutputFormat* format = FindOutputFormat(preset.format);
  if (!format) return {};
  const cl_FFMpeg_Profile* record = RecordForFormat(preset);
  const CodecRow* row = record ? ChosenRow(*format, format->extension_by, *record) : nullptr;
  return row ? row->extension : format->extension;
}

const cl_FFMpeg_Profile* RecordForFormat(const cl_Conv_Preset& preset) {
  const OutputFormat* format = FindOutputFormat(preset.format);
  if (!format || !format->record) return nullptr;
  return &(preset.*(format->record));
}

}  // namespace qs
