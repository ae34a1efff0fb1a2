/*
 * Describes every output format as constant data and answers lookups against it. Per-format codec
 * rows, editor item lists and control arrays are built at compile time and gathered into kFormats,
 * whose position equals each format's code. A conversion turns the preset's code into its table
 * entry through FindOutputFormat, then into its settings record through RecordSlot::In. ChosenRow
 * then uses CodecList::Match to pick the codec row that the record's video or audio text selects,
 * and that row can override the format's extension. The editor walks EditorFormatOrder, each
 * page's controls and CodecList::Items, which yields only the offered rows.
 */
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
// There is no codec value, so neither the listed text nor any other one adds an audio codec option
// to the command line.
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

// "MPEG 4 H263" maps to FFmpeg's mpeg4 encoder, and so does any unlisted text through the last
// row.
constexpr CodecRow kMpeg4Video[] = {
    {.text = "MPEG 4 H263", .codec = "mpeg4"},
    {.text = "MPEG 4 H264", .codec = "h264"},
    {.offered = false, .codec = "mpeg4"},
};
// The editor starts this page on "MP3", but an unlisted text such as "mp3" falls to the last row
// and gets aac. Matching is exact, so "mp3" equals none of the four texts.
constexpr CodecRow kMpeg4Audio[] = {
    {.text = "MP3", .codec = "mp3"},        {.text = "OGG Vorbis", .codec = "vorbis"},
    {.text = "MPEG 4 AAC", .codec = "aac"}, {.text = "AC3", .codec = "ac3"},
    {.offered = false, .codec = "aac"},
};

// Both the listed text and any unlisted one give rv20.
constexpr CodecRow kRealVideo[] = {
    {.text = "Real Media Video", .codec = "rv20"},
    {.offered = false, .codec = "rv20"},
};
// No row sets a codec, so Real Media audio never gets an audio codec option.
constexpr CodecRow kRealAudio[] = {
    {.text = "Real Media Audio"},
    {.offered = false},
};

// QuickTime offers one video text, and every stored text resolves to h264.
constexpr CodecRow kQuickTimeVideo[] = {
    {.text = "MPEG 4", .codec = "h264"},
    {.offered = false, .codec = "h264"},
};
// Every stored audio text resolves to aac.
constexpr CodecRow kQuickTimeAudio[] = {
    {.text = "MPEG 4 AAC", .codec = "aac"},
    {.offered = false, .codec = "aac"},
};

// The 3GP format takes both its container and its extension from this list. For example, "3GP"
// gives 3gp/3gp, while "3GP2" or any unlisted text such as "3gp" gives 3g2/3g2.
constexpr CodecRow k3gpVideo[] = {
    {.text = "3GP", .container = "3gp", .codec = "h264", .extension = "3gp"},
    {.text = "3GP2", .container = "3g2", .codec = "h264", .extension = "3g2"},
    {.offered = false, .container = "3g2", .codec = "h264", .extension = "3g2"},
};
// The two hidden rows have text, so Match can find them in a stored setting even though Items
// leaves them out of the editor. A stored "AMR NB" encodes as aac with mono_8000 set.
constexpr CodecRow k3gpAudio[] = {
    {.text = "AMR", .codec = "amr_nb"},
    {.text = "Mpeg4 AAC", .codec = "aac"},
    // Not offered by the editor; narrowband AMR asks for 8000 Hz mono.
    {.text = "AMR NB", .offered = false, .codec = "aac", .mono_8000 = true},
    {.text = "AMR WB", .offered = false, .codec = "aac", .mono_8000 = true},
    {.offered = false, .codec = "aac"},
};

// An unlisted text gets mpeg4, not the h264 of the first row.
constexpr CodecRow kPspVideo[] = {
    {.text = "PSP Video H264", .codec = "h264"},
    {.text = "PSP Video Mpeg4", .codec = "mpeg4"},
    {.offered = false, .codec = "mpeg4"},
};
// This mirrors the PSP list. The fallback is mpeg4.
constexpr CodecRow kIpodVideo[] = {
    {.text = "iPod Video H264", .codec = "h264"},
    {.text = "iPod Video Mpeg4", .codec = "mpeg4"},
    {.offered = false, .codec = "mpeg4"},
};
// PSP and iPod share this audio list, so a change here affects both pages.
constexpr CodecRow kPortableAudio[] = {
    {.text = "Mpeg 4 AAC", .codec = "aac"},
    {.offered = false, .codec = "aac"},
};

// Flash takes both container and extension from this list. The SWF row has no codec, so it adds no
// video codec option, and the fallback row behaves like SWF.
constexpr CodecRow kFlashVideo[] = {
    {.text = "Flash VIDEO (FLV)", .container = "flv", .codec = "flv", .extension = "flv"},
    {.text = "Standard FLASH File (SWF)", .container = "swf", .extension = "swf"},
    {.offered = false, .container = "swf", .extension = "swf"},
};

// The Audio format chooses its container and extension by these texts. The four WAV rows differ
// only in the PCM codec. The three hidden rows serve texts from settings files. An unmatched text
// sets only the wav extension, with no container or codec.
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

// --- The formats added after the first twelve: a codec text names the
// codec, the command line its FFmpeg name.

constexpr CodecRow kH264 = {.text = "H.264", .codec = "h264"};
// ten_bit marks the codecs that may be written with 10 bits per sample. H.265, AV1 and VP9 set it,
// and kH264 leaves it false.
constexpr CodecRow kH265 = {.text = "H.265", .codec = "hevc", .ten_bit = true};
constexpr CodecRow kAv1 = {.text = "AV1", .codec = "av1", .ten_bit = true};
constexpr CodecRow kVp9 = {.text = "VP9", .codec = "vp9", .ten_bit = true};
// These single rows are copied into the lists below, so editing one changes every list that
// includes it.
constexpr CodecRow kAac = {.text = "AAC", .codec = "aac"};
constexpr CodecRow kOpus = {.text = "Opus", .codec = "opus"};
// FLAC appears only in the Matroska audio list.
constexpr CodecRow kFlac = {.text = "FLAC", .codec = "flac"};
constexpr CodecRow kAc3 = {.text = "AC3", .codec = "ac3"};
constexpr CodecRow kMp3 = {.text = "MP3", .codec = "mp3"};

// The order here is the editor's item order. An unlisted stored text encodes as h264, although the
// page starts on "H.265".
constexpr CodecRow kMp4TodayVideo[] = {kH264, kH265, kAv1, {.offered = false, .codec = "h264"}};
// MP4 takes FLAC only as an experiment of FFmpeg's.
constexpr CodecRow kMp4TodayAudio[] = {kAac, kOpus, kAc3, kMp3, {.offered = false, .codec = "aac"}};
// This is the only list besides WebM's that offers VP9.
constexpr CodecRow kMatroskaVideo[] = {
    kH264, kH265, kAv1, kVp9, {.offered = false, .codec = "h264"}};
// Matroska alone offers all five audio codecs, FLAC included.
constexpr CodecRow kMatroskaAudio[] = {kAac, kOpus, kFlac,
                                       kAc3, kMp3,  {.offered = false, .codec = "aac"}};
// An unlisted text falls back to vp9 with ten_bit, so it behaves exactly like the kVp9 row.
constexpr CodecRow kWebmVideo[] = {kVp9, kAv1, {.offered = false, .codec = "vp9", .ten_bit = true}};
// WebM offers only Opus, so a stored text such as "AAC" still encodes as opus.
constexpr CodecRow kWebmAudio[] = {kOpus, {.offered = false, .codec = "opus"}};

// --- Editor lists of single pages.

constexpr std::string_view k3gpSampleRates[] = {"8000",  "16000", "24000",
                                                "32000", "44100", "48000"};
// The PSP page offers these fixed sizes only, so it has no custom width and height edits.
constexpr std::string_view kPspSizes[] = {"368 x 208", "320 x 240", "160 x 112"};
// The iPod page uses a fixed size list as well, and its initial item is "320 x 240".
constexpr std::string_view kIpodSizes[] = {"160 x 120", "320 x 180", "320 x 240", "480 x 480",
                                           "640 x 272", "640 x 360", "720 x 306", "720 x 320"};
// These are the PSP frame-rate choices. There is no "Original" item.
constexpr std::string_view kPspFrameRates[] = {"15.95 fps", "29.97 fps"};
// These are the iPod frame-rate choices. The initial item is "23.976 fps".
constexpr std::string_view kIpodFrameRates[] = {"14.985 fps", "15.95 fps", "23.976 fps", "25 fps",
                                                "29.97 fps"};
// The AVI page's BPS combo uses these items and starts on "16".
constexpr std::string_view kBitsPerSample[] = {"8", "16"};
// These are the DVD radio buttons stored in the record's special field. PAL is the initial choice.
constexpr std::string_view kTvSystems[] = {"PAL", "NTSC"};

using F = EditorField;

// Each of these pairs a shared item list with the item shown when the editor window opens.
constexpr EditorList kAnySize = {kSizes, "Original"};
constexpr EditorList kAnyFrameRate = {kFrameRates, "Original"};
constexpr EditorList kAnyAspect = {kAspects, "Original"};
constexpr EditorList kStereo = {kChannels, "2"};
// The initial sample rate is 44100 Hz, which is one of the kSampleRates items.
constexpr EditorList kCdSampleRate = {kSampleRates, "44100"};

// The control names of a page built like the MPEG pages.
struct PageNames {
  // An empty size_infix means the page has a fixed size list with no width or height edits, as PSP
  // and iPod pass.
  std::string_view video, resize, size_infix, video_bitrate, frame_rate, aspect, audio,
      audio_bitrate, sample_rate, channels;
};

// The pages built alike (MPEG 1/2, MPEG 4, Real Media, QuickTime, 3GP, and
// with fixed sizes and a bit-rate combo PSP and iPod): they differ in their
// names, their codecs and a few lists.
struct MpegLikeLists {
  // By default the size combo opens on "768 x 576" from the shared list.
  EditorList sizes = {kSizes, "768 x 576"};
  // With no items, the video bitrate control is a numeric edit, which MpegLikeControls seeds with
  // 1000.
  EditorList video_bitrates;  // none: an edit showing 1000
  EditorList frame_rates = kAnyFrameRate;
  EditorList aspects = kAnyAspect;
  // 3GP replaces this default with its own list, and the pages not shown overriding it keep 44100.
  EditorList sample_rates = kCdSampleRate;
};

// Builds the nine controls shared by the MPEG-style pages in one fixed top-to-bottom order,
// filling in names and lists from the arguments. The codec combos get no items, only their initial
// text. Because it is constexpr, each page's array below is computed at compile time.
constexpr std::array<EditorControl, 9> MpegLikeControls(const PageNames& n, std::string_view video,
                                                        std::string_view audio,
                                                        const MpegLikeLists& lists) {
  // Only pages with width and height edits get a seed size of 768 x 576. Fixed-size pages get 0
  // for both.
  const bool free_size = !n.size_infix.empty();
  // If video_bitrates has items, the bitrate control becomes a combo and its initial number stays
  // 0. Otherwise it is an edit starting at 1000.
  return {{
      {.field = F::kVideoCodec, .label = "Video format", .name = n.video, .list = {{}, video}},
      {.field = F::kSize,
       .label = "Resize",
       .name = n.resize,
       .list = lists.sizes,
       .initial = free_size ? 768 : 0,
       .initial_height = free_size ? 576 : 0,
       .companion = n.size_infix},
      {.field = F::kVideoBitrate,
       .label = "Bitrate",
       .name = n.video_bitrate,
       .accessible = "Video bitrate",
       .list = lists.video_bitrates,
       .initial = lists.video_bitrates.items.empty() ? 1000 : 0},
      {.field = F::kFrameRate,
       .label = "Frame rate",
       .name = n.frame_rate,
       .list = lists.frame_rates},
      {.field = F::kAspect, .label = "Aspect ratio", .name = n.aspect, .list = lists.aspects},
      {.field = F::kAudioCodec, .label = "Audio codec", .name = n.audio, .list = {{}, audio}},
      {.field = F::kAudioBitrate,
       .label = "Bitrate",
       .name = n.audio_bitrate,
       .accessible = "Audio bitrate",
       .list = {kAudioBitrates, "128"}},
      {.field = F::kSampleRate,
       .label = "Sample rate",
       .name = n.sample_rate,
       .list = lists.sample_rates},
      {.field = F::kChannels, .label = "Channels", .name = n.channels, .list = kStereo},
  }};
}

// The MPEG 1/2 page uses every default list.
constexpr auto kMpegControls = MpegLikeControls(
    {"cbMPGVideoCodecs", "cbMPGresize", "MPG", "edMPGVideoBitrate", "cbMPGFramerate", "cbMPGAspect",
     "cbMPGAudioCodecs", "cbMPGAudioBitrate", "cbMPGAudioSamplerate", "cbMPGAudioChannels"},
    "MPEG 1", "MPEG 1 Layer 2", {});
// The MPEG 4 page opens on H264 video and MP3 audio.
constexpr auto kMpeg4Controls = MpegLikeControls(
    {"cbMp4VideoCodecs", "cbMp4Resize", "MP4", "edMP4VideoBitrate", "cbMp4Framerate", "cbMp4Aspect",
     "cbMp4AudioCodecs", "cbMp4AudioBitrate", "cbMp4AudioSampleRate", "cbMp4AudioChannels"},
    "MPEG 4 H264", "MP3", {});
// The Real Media page uses every default list.
constexpr auto kRealMediaControls = MpegLikeControls(
    {"cbRMVideoCodecs", "cbRMResize", "RM", "edRMVideoBitrate", "cbRMFrameRate", "cbRMAspect",
     "cbRMAudioCodecs", "cbRMAudioBitrate", "cbRMAudioSampleRate", "cbRMAudioChannels"},
    "Real Media Video", "Real Media Audio", {});
// The QuickTime page opens on MPEG 4 video and MPEG 4 AAC audio.
constexpr auto kQuickTimeControls = MpegLikeControls(
    {"cbQTVideoCodecs", "cbQTResize", "QT", "edQTVideoBitrate", "cbQTFrameRate", "cbQTAspect",
     "cbQTAudioCodecs", "cbQTAudioBitrate", "cbQTAudioSampleRate", "cbQTAudioChannels"},
    "MPEG 4", "MPEG 4 AAC", {});
// 3GP opens its aspect on "4:3" and uses its own sample-rate list, starting at 8000 Hz. Every
// other list stays at its default.
constexpr auto k3gpControls = MpegLikeControls(
    {"cb3GPVideoCodecs", "cb3GPResize", "3GP", "ed3GPVideoBitrate", "cb3GPFramerate", "cb3GPAspect",
     "cb3GPAudioCodecs", "cb3GPAudioBitrate", "cb3GPAudioSampleRate", "cb3GPAudioChannels"},
    "3GP", "AMR", {.aspects = {kAspects, "4:3"}, .sample_rates = {k3gpSampleRates, "8000"}});
// The empty infix gives PSP a fixed size combo with no edits. Its video bitrate is a combo named
// "cb…" that starts on "128".
constexpr auto kPspControls = MpegLikeControls(
    {"cbPSPVideoCodecs", "cbPSPResize", "", "cbPSPVideoBitrate", "cbPSPFramerate", "cbPSPAspect",
     "cbPSPAudioCodecs", "cbPSPAudioBitrate", "cbPSPAudioSampleRate", "cbPSPAudioChannels"},
    "PSP Video H264", "Mpeg 4 AAC",
    {.sizes = {kPspSizes, "368 x 208"},
     .video_bitrates = {kVideoBitrates, "128"},
     .frame_rates = {kPspFrameRates, "15.95 fps"}});
// iPod opens on the Mpeg4 video text, even though H264 is the first item in its list.
constexpr auto kIpodControls =
    MpegLikeControls({"cbIPODVideoCodecs", "cbIPODResize", "", "cbIPODVideoBitrate",
                      "cbIPODFrameRate", "cbIPODAspect", "cbIPODAudioCodecs", "cbIPODAudioBitrate",
                      "cbIPODAudioSampleRate", "cbIPODAudioChannels"},
                     "iPod Video Mpeg4", "Mpeg 4 AAC",
                     {.sizes = {kIpodSizes, "320 x 240"},
                      .video_bitrates = {kVideoBitrates, "128"},
                      .frame_rates = {kIpodFrameRates, "23.976 fps"}});

// The pages of the formats added after the first twelve: the MPEG pages'
// controls with a rate control, a quality, a speed and a bit depth, and
// lists for today's sources.
struct TodayNames {
  // These are the control names of the later pages. Compared with PageNames, they add
  // rate_control, quality, speed and bit_depth.
  std::string_view video, resize, size_infix, rate_control, quality, video_bitrate, speed,
      bit_depth, frame_rate, aspect, audio, audio_bitrate, sample_rate, channels;
};

// Builds the thirteen controls of the later pages. The quality and bitrate controls are numeric
// edits seeded with 26 and 4000. The size edits are always seeded with 1920 x 1080, while the size
// combo opens on "Original".
constexpr std::array<EditorControl, 13> TodayControls(const TodayNames& n, std::string_view video,
                                                      std::string_view audio) {
  // The rate-control, quality, bitrate, speed and bit-depth controls sit between size and frame
  // rate, in the order the page shows them.
  return {{
      {.field = F::kVideoCodec, .label = "Video codec", .name = n.video, .list = {{}, video}},
      {.field = F::kSize,
       .label = "Resize",
       .name = n.resize,
       .list = {kTodaySizes, "Original"},
       .initial = 1920,
       .initial_height = 1080,
       .companion = n.size_infix},
      {.field = F::kRateControl,
       .label = "Rate control",
       .name = n.rate_control,
       .list = {kRateControls, "Constant quality"}},
      {.field = F::kQuality, .label = "Quality", .name = n.quality, .initial = 26},
      {.field = F::kVideoBitrate,
       .label = "Bitrate",
       .name = n.video_bitrate,
       .accessible = "Video bitrate",
       .initial = 4000},
      {.field = F::kSpeed, .label = "Speed", .name = n.speed, .list = {kSpeeds, "medium"}},
      {.field = F::kBitDepth, .label = "Bit depth", .name = n.bit_depth, .list = {kBitDepths, "8"}},
      {.field = F::kFrameRate,
       .label = "Frame rate",
       .name = n.frame_rate,
       .list = {kTodayFrameRates, "Original"}},
      {.field = F::kAspect, .label = "Aspect ratio", .name = n.aspect, .list = kAnyAspect},
      {.field = F::kAudioCodec, .label = "Audio codec", .name = n.audio, .list = {{}, audio}},
      {.field = F::kAudioBitrate,
       .label = "Bitrate",
       .name = n.audio_bitrate,
       .accessible = "Audio bitrate",
       .list = {kTodayAudioBitrates, "160"}},
      {.field = F::kSampleRate,
       .label = "Sample rate",
       .name = n.sample_rate,
       .list = {kTodaySampleRates, "Original"}},
      {.field = F::kChannels,
       .label = "Channels",
       .name = n.channels,
       .list = {kTodayChannels, "Original"}},
  }};
}

// The MP4 page opens on H.265 and AAC.
constexpr auto kMp4TodayControls = TodayControls(
    {"cbMP4XVideoCodecs", "cbMP4XResize", "MP4X", "cbMP4XRateControl", "edMP4XQuality",
     "edMP4XVideoBitrate", "cbMP4XSpeed", "cbMP4XBitDepth", "cbMP4XFrameRate", "cbMP4XAspect",
     "cbMP4XAudioCodecs", "cbMP4XAudioBitrate", "cbMP4XAudioSampleRate", "cbMP4XAudioChannels"},
    "H.265", "AAC");
// The Matroska page opens on H.265 and Opus.
constexpr auto kMatroskaControls = TodayControls(
    {"cbMKVVideoCodecs", "cbMKVResize", "MKV", "cbMKVRateControl", "edMKVQuality",
     "edMKVVideoBitrate", "cbMKVSpeed", "cbMKVBitDepth", "cbMKVFrameRate", "cbMKVAspect",
     "cbMKVAudioCodecs", "cbMKVAudioBitrate", "cbMKVAudioSampleRate", "cbMKVAudioChannels"},
    "H.265", "Opus");
// The WebM page opens on VP9 and Opus, which are the first items of its lists.
constexpr auto kWebmControls = TodayControls(
    {"cbWEBMVideoCodecs", "cbWEBMResize", "WEBM", "cbWEBMRateControl", "edWEBMQuality",
     "edWEBMVideoBitrate", "cbWEBMSpeed", "cbWEBMBitDepth", "cbWEBMFrameRate", "cbWEBMAspect",
     "cbWEBMAudioCodecs", "cbWEBMAudioBitrate", "cbWEBMAudioSampleRate", "cbWEBMAudioChannels"},
    "VP9", "Opus");

// The AVI page takes its codecs from the installed compressors. Each compressor combo's companion
// names its settings button. The page has no bitrate control, and channels come before sample rate
// here.
constexpr EditorControl kAviControls[] = {
    {.field = F::kVideoCompressor,
     .label = "Video codec",
     .name = "cbAVIVideoCodecs",
     .companion = "btAVIVidSettings"},
    {.field = F::kSize,
     .label = "Resize",
     .name = "cbAVIResize",
     .list = kAnySize,
     .companion = "AVI"},
    {.field = F::kFrameRate,
     .label = "Frame rate",
     .name = "cbAVIFramerate",
     .list = kAnyFrameRate},
    {.field = F::kAudioCompressor,
     .label = "Audio codec",
     .name = "cbAVIAudioCodecs",
     .companion = "btAVIAudSettings"},
    {.field = F::kChannels, .label = "Channels", .name = "cbAVIAudioChannels", .list = kStereo},
    {.field = F::kSampleRate,
     .label = "Sample rate",
     .name = "cbAVIAudioSamplerate",
     .list = kCdSampleRate},
    {.field = F::kBitsPerSample,
     .label = "BPS",
     .name = "cbAVIAudioBPS",
     .list = {kBitsPerSample, "16"}},
};

// The WMV page's profile choice is its own; these are its custom values.
constexpr EditorControl kWmvControls[] = {
    {.field = F::kSize,
     .label = "Resize",
     .name = "cbWMVResize",
     .list = kAnySize,
     .companion = "WMV"},
    {.field = F::kQuality, .label = "Quality", .name = "tbWMVQuality", .initial = 90},
    {.field = F::kVideoBitrate,
     .label = "Video bitrate",
     .name = "edWMVVideoBitrate",
     .initial = 2000},
    {.field = F::kAudioBitrate,
     .label = "Audio bitrate",
     .name = "edWMVAudioBitrate",
     .initial = 192},
    {.field = F::kChannels,
     .label = "Audio channels",
     .name = "cbWMVAudioChannels",
     .list = kStereo},
};

// Radio buttons, one group per control.
constexpr EditorControl kDvdControls[] = {
    {.field = F::kVideoCodec, .label = "Output:", .list = {{}, "DVD"}},
    {.field = F::kTvSystem, .label = "TV System:", .list = {kTvSystems, "PAL"}},
};

// The Flash page has video controls only, which matches the empty audio list of the Flash format.
constexpr EditorControl kFlashControls[] = {
    {.field = F::kVideoCodec,
     .label = "Video format",
     .name = "cbFLVideoCodecs",
     .list = {{}, "Flash VIDEO (FLV)"}},
    {.field = F::kSize,
     .label = "Resize",
     .name = "cbFLResize",
     .list = kAnySize,
     .companion = "FL"},
    {.field = F::kFrameRate, .label = "Frame rate", .name = "cbFLFrameRate", .list = kAnyFrameRate},
    {.field = F::kAspect, .label = "Aspect ratio", .name = "cbFLAspect", .list = kAnyAspect},
};

// The audio bitrate here is a numeric edit starting at 1000, not a combo.
constexpr EditorControl kAudioControls[] = {
    {.field = F::kAudioCodec, .label = "Audio codec", .name = "cbAudCodecs", .list = {{}, "MP3"}},
    {.field = F::kAudioBitrate,
     .label = "Bitrate",
     .name = "edAudBitrate",
     .accessible = "Audio bitrate",
     .initial = 1000},
    {.field = F::kSampleRate,
     .label = "Sample rate",
     .name = "cbAudSampleRate",
     .list = kCdSampleRate},
    {.field = F::kChannels, .label = "Channels", .name = "cbAudChannels", .list = kStereo},
};

using enum ConvertedBy;
using enum ChosenBy;
using Code = OutputFormatCode;

// Rows must stay in code order, because FindOutputFormat indexes this array by code value. WMV
// leaves record empty, so its record lookups give null. The three later formats use
// RecordSlot::Added, which points into added_records. Any format that does not set extension_by or
// container_by keeps its own values.
const std::array<OutputFormat, kOutputFormatCount> kFormats = {{
    {.code = Code::kAvi,
     .format_text = "AVI",
     .editor_item = "AVI",
     .record = &cl_Conv_Preset::avi,
     .record_name = "avi",
     .converted_by = kReencoder,
     .sized_by_script = true,
     .extension = "avi",
     .editor = {.page = "tsAVI", .controls = kAviControls}},
    {.code = Code::kWmv,
     .format_text = "WMV",
     .editor_item = "WMV",
     .record_name = "wmv",
     .converted_by = kReencoder,
     .extension = "wmv",
     .editor = {.page = "tsWMV", .controls = kWmvControls}},
    {.code = Code::kMpeg,
     .format_text = "MPEG",
     .editor_item = "MPEG 1, 2",
     .record = &cl_Conv_Preset::mpg,
     .record_name = "mpg",
     .converted_by = kEncoderProgram,
     .extension = "mpg",
     .container_by = kVideoCodec,
     .video = {kMpegVideo},
     .audio = {kMpegAudio},
     .editor = {.page = "tsMpeg12", .controls = kMpegControls}},
    {.code = Code::kDvd,
     .format_text = "DVD",
     .editor_item = "VCD,SVCD,DVD",
     .record = &cl_Conv_Preset::dvd,
     .record_name = "dvd",
     .converted_by = kEncoderProgram,
     .extension = "mpg",
     .extension_by = kVideoCodec,
     .video = {kDvdVideo},
     .editor = {.page = "tsDVD", .controls = kDvdControls}},
    {.code = Code::kMpeg4,
     .format_text = "MPEG4",
     .editor_item = "MPEG 4",
     .record = &cl_Conv_Preset::mp4,
     .record_name = "mp4",
     .converted_by = kEncoderProgram,
     .sized_by_script = true,
     .extension = "mp4",
     .container = "mp4",
     .video = {kMpeg4Video},
     .audio = {kMpeg4Audio},
     .editor = {.page = "tsMPEG4", .controls = kMpeg4Controls}},
    {.code = Code::kRealMedia,
     .format_text = "RM",
     .editor_item = "Real Media",
     .record = &cl_Conv_Preset::rm,
     .record_name = "rm",
     .converted_by = kEncoderProgram,
     .sized_by_script = true,
     .extension = "rm",
     .container = "rm",
     .video = {kRealVideo},
     .audio = {kRealAudio},
     .editor = {.page = "tsRealMedia", .controls = kRealMediaControls}},
    {.code = Code::kQuickTime,
     .format_text = "QT",
     .editor_item = "Quicktime",
     .record = &cl_Conv_Preset::qt,
     .record_name = "qt",
     .converted_by = kEncoderProgram,
     .sized_by_script = true,
     .extension = "mov",
     .container = "mov",
     .video = {kQuickTimeVideo},
     .audio = {kQuickTimeAudio},
     .editor = {.page = "tsQuicktime", .controls = kQuickTimeControls}},
    {.code = Code::k3gp,
     .format_text = "3GP",
     .editor_item = "3GP, 3GPP",
     .record = &cl_Conv_Preset::three_gp,
     .record_name = "three_gp",
     .converted_by = kEncoderProgram,
     .sized_by_script = true,
     .extension = "3gp",
     .extension_by = kVideoCodec,
     .container_by = kVideoCodec,
     .video = {k3gpVideo},
     .audio = {k3gpAudio},
     .editor = {.page = "ts3GP", .controls = k3gpControls}},
    {.code = Code::kPsp,
     .format_text = "PSP",
     .editor_item = "PSP",
     .record = &cl_Conv_Preset::psp,
     .record_name = "psp",
     .converted_by = kEncoderProgram,
     .sized_by_script = true,
     .extension = "mp4",
     .container = "psp",
     .video = {kPspVideo},
     .audio = {kPortableAudio},
     .editor = {.page = "tsPSP", .controls = kPspControls}},
    {.code = Code::kIpod,
     .format_text = "iPod",
     .editor_item = "iPod",
     .record = &cl_Conv_Preset::ipod,
     .record_name = "ipod",
     .converted_by = kEncoderProgram,
     .sized_by_script = true,
     .extension = "mp4",
     .container = "mp4",
     .video = {kIpodVideo},
     .audio = {kPortableAudio},
     .editor = {.page = "tsIPod", .controls = kIpodControls}},
    {.code = Code::kFlash,
     .format_text = "FLASH",
     .editor_item = "FLASH Video",
     .record = &cl_Conv_Preset::fl,
     .record_name = "fl",
     .converted_by = kEncoderProgram,
     .sized_by_script = true,
     .extension = "flv",
     .extension_by = kVideoCodec,
     .container_by = kVideoCodec,
     .video = {kFlashVideo},
     .editor = {.page = "tsFLASH", .controls = kFlashControls}},
    {.code = Code::kAudio,
     .format_text = "Audio",
     .editor_item = "Extract Audio",
     .record = &cl_Conv_Preset::audio,
     .record_name = "audio",
     .converted_by = kEncoderProgram,
     .sized_by_script = true,
     .extension = "wav",
     .extension_by = kAudioCodec,
     .container_by = kAudioCodec,
     .audio = {kExtractAudio},
     .editor = {.page = "tsAudio", .controls = kAudioControls}},
    {.code = Code::kMp4Today,
     .format_text = "MP4X",
     .editor_item = "MP4 (H.264, H.265, AV1)",
     .record = RecordSlot::Added(Code::kMp4Today),
     .record_name = "mp4x",
     .converted_by = kEncoderProgram,
     .sized_by_script = true,
     .keeps_pixel_format = true,
     .extension = "mp4",
     .container = "mp4",
     .video = {kMp4TodayVideo},
     .audio = {kMp4TodayAudio},
     .editor = {.page = "tsMP4X", .controls = kMp4TodayControls}},
    {.code = Code::kMatroska,
     .format_text = "MKV",
     .editor_item = "Matroska (MKV)",
     .record = RecordSlot::Added(Code::kMatroska),
     .record_name = "mkv",
     .converted_by = kEncoderProgram,
     .sized_by_script = true,
     .keeps_pixel_format = true,
     .extension = "mkv",
     .container = "matroska",
     .video = {kMatroskaVideo},
     .audio = {kMatroskaAudio},
     .editor = {.page = "tsMKV", .controls = kMatroskaControls}},
    {.code = Code::kWebm,
     .format_text = "WEBM",
     .editor_item = "WebM",
     .record = RecordSlot::Added(Code::kWebm),
     .record_name = "webm",
     .converted_by = kEncoderProgram,
     .sized_by_script = true,
     .keeps_pixel_format = true,
     .extension = "webm",
     .container = "webm",
     .video = {kWebmVideo},
     .audio = {kWebmAudio},
     .editor = {.page = "tsWEBM", .controls = kWebmControls}},
}};

// The editor lists the fifteen formats in a different order than their codes: WMV comes after MPEG
// 4, and iPod comes before PSP.
constexpr OutputFormatCode kEditorOrder[] = {
    Code::kAvi,       Code::kMpeg,      Code::kMpeg4,    Code::kWmv,      Code::kDvd,
    Code::kRealMedia, Code::kQuickTime, Code::k3gp,      Code::kIpod,     Code::kPsp,
    Code::kFlash,     Code::kAudio,     Code::kMp4Today, Code::kMatroska, Code::kWebm};

// Returns the codec row that a record's text selects for this format, or null when the format
// decides for itself. For example, DVD with video_codec "VCD" gives the row whose extension is
// "dat".
const CodecRow* ChosenRow(const OutputFormat& format, ChosenBy by, const cl_FFMpeg_Profile& p) {
  switch (by) {
    case kVideoCodec:
      // Match returns null only for an empty list, so a format must not choose by a list it lacks.
      return format.video.Match(p.video_codec);
    case kAudioCodec:
      return format.audio.Match(p.audio_codec);
    // Null tells the caller to use the format's own extension or container.
    case kFormat:
      break;
  }
  return nullptr;
}

}  // namespace

// Scans rows in order and stops at the first row whose text matches exactly or is empty. Because
// the "otherwise" row comes last, listed texts win. For example, "svcd" in kDvdVideo reaches the
// last row and gets "dat". An empty span returns null.
const CodecRow* CodecList::Match(std::string_view text) const {
  for (const CodecRow& row : rows) {
    if (row.text == text || row.text.empty()) return &row;
  }
  return nullptr;
}

// Returns the first control on the page whose field equals field, scanning in page order.
const EditorControl* EditorPage::Find(EditorField field) const {
  for (const EditorControl& control : controls)
    if (control.field == field) return &control;
  return nullptr;
}

// A member pointer takes precedence. Otherwise the format code, offset by kFirstAddedFormat,
// selects an added_records entry through checked at(). For example, kMatroska (13) maps to entry
// 1. The empty slot used by WMV returns null.
cl_FFMpeg_Profile* RecordSlot::In(cl_Conv_Preset& preset) const {
  if (member_) return &(preset.*member_);
  if (added_ < 0) return nullptr;
  return &preset.added_records.at(static_cast<std::size_t>(added_) - kFirstAddedFormat);
}

// Reuses the mutable overload and gives back a const pointer, so callers cannot modify the record
// through it.
const cl_FFMpeg_Profile* RecordSlot::In(const cl_Conv_Preset& preset) const {
  return In(const_cast<cl_Conv_Preset&>(preset));
}

// Collects only the offered rows, in list order, so the "otherwise" row and the hidden rows never
// reach the editor. An empty list gives an empty vector.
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

// A uint8_t code can reach 255, so any code of 15 or more gives null instead of reading past the
// table.
const OutputFormat* FindOutputFormat(OutputFormatCode code) {
  const auto index = static_cast<std::size_t>(code);
  return index < kFormats.size() ? &kFormats[index] : nullptr;
}

// Returns a view over the constant order array, which stays valid for the whole program run.
std::span<const OutputFormatCode> EditorFormatOrder() {
  return kEditorOrder;
}

// Searches format texts exactly, case included. For example, "mpeg" matches no row, so it falls
// through to WMV.
OutputFormatCode FormatCodeFromText(std::string_view text) {
  for (const OutputFormat& format : kFormats)
    if (format.format_text == text) return format.code;
  return Code::kWmv;  // WMV also stands for every text that names no format
}

// True only for codes 12 to 14, the ones whose records live in added_records.
bool IsAddedFormat(OutputFormatCode code) {
  const auto index = static_cast<std::size_t>(code);
  return index >= kFirstAddedFormat && index < kOutputFormatCount;
}

// A code outside the table gives an empty string.
std::string_view FormatTextFromCode(OutputFormatCode code) {
  const OutputFormat* format = FindOutputFormat(code);
  return format ? format->format_text : std::string_view();
}

// Starts from the format's own extension and lets a codec row replace it when extension_by names a
// list. For example, Audio with audio_codec "FLAC" gives "flac", and 3GP with "3GP2" gives "3g2".
// Formats without a record, such as WMV, keep their own extension.
std::string_view TargetExtension(const cl_Conv_Preset& preset) {
  const OutputFormat* format = FindOutputFormat(preset.format);
  if (!format) return {};
  const cl_FFMpeg_Profile* record = RecordForFormat(preset);
  // A missing record or a format that chooses its own extension leaves row null.
  const CodecRow* row = record ? ChosenRow(*format, format->extension_by, *record) : nullptr;
  return row ? row->extension : format->extension;
}

// Looks up the record through the preset's stored format code.
const cl_FFMpeg_Profile* RecordForFormat(const cl_Conv_Preset& preset) {
  const OutputFormat* format = FindOutputFormat(preset.format);
  return format ? format->record.In(preset) : nullptr;
}

// Takes an explicit code instead of preset.format, so an editor page can reach its own record
// whatever format the preset currently stores.
cl_FFMpeg_Profile* RecordOf(cl_Conv_Preset& preset, OutputFormatCode code) {
  const OutputFormat* format = FindOutputFormat(code);
  return format ? format->record.In(preset) : nullptr;
}

}  // namespace qs
