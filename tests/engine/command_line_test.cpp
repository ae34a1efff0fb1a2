/*
 * Checks BuildEncoderCommandLine, which turns the profile record matching a preset's format into
 * both one text line and an argument vector for the encoder. Every expected text has the same
 * shape: the encoder path, -i with the quoted script path, the format and codec pieces, the
 * numeric options, then the quoted target. The helpers build a profile, put it into the record for
 * a format code, and return only the text.
 */
#include "engine/command_line.h"

#include <gtest/gtest.h>

namespace qs {
namespace {

constexpr const char* kEncoder = "/conv/data/ffmpeg";
constexpr const char* kScript = "/conv/ds.avs";
constexpr const char* kTarget = "/out/a_new.x";

// The text up to and including the script path.
const std::string kHead = std::string(kEncoder) + " -i \"" + kScript + "\" ";
// kHead ends with a blank and kTail starts with one. So a middle of "-f mpeg" gives
// /conv/data/ffmpeg -i "/conv/ds.avs" -f mpeg "/out/a_new.x", while an empty middle leaves two
// blanks.
const std::string kTail = std::string(" \"") + kTarget + "\"";

// Zero or empty values are the defaults for the numeric and text options. Fields not set here,
// such as special, keep the record's own defaults.
cl_FFMpeg_Profile Profile(const char* video, const char* audio, int vb = 0, const char* rate = "",
                          const char* aspect = "", int ab = 0, int ar = 0, int ac = 0) {
  cl_FFMpeg_Profile p;
  p.video_codec = video;
  p.audio_codec = audio;
  p.video_bitrate = vb;
  p.framerate = rate;
  p.aspect = aspect;
  p.audio_bitrate = ab;
  p.audio_samplerate = ar;
  p.audio_channels = ac;
  return p;
}

// The array is indexed by the format code, so its order must follow the codes; slot 1 holds no
// record. Only the chosen record is filled, and the others stay default.
cl_Conv_Preset WithProfile(int format, const cl_FFMpeg_Profile& p) {
  cl_Conv_Preset preset;
  preset.format = static_cast<OutputFormatCode>(format);
  cl_FFMpeg_Profile* records[] = {&preset.avi, nullptr,      &preset.mpg, &preset.dvd,
                                  &preset.mp4, &preset.rm,   &preset.qt,  &preset.three_gp,
                                  &preset.psp, &preset.ipod, &preset.fl,  &preset.audio};
  *records[format] = p;
  return preset;
}

std::string Text(int format, const cl_FFMpeg_Profile& p) {
  return BuildEncoderCommandLine(WithProfile(format, p), kTarget, kEncoder, kScript).text;
}

TEST(BuildEncoderCommandLine, TheClassicExample) {
  const auto command = BuildEncoderCommandLine(
      WithProfile(4,
                  Profile("MPEG 4 H264", "MPEG 4 AAC", 1000, "25 fps", "Original", 128, 44100, 2)),
      "/out/a_new.mp4", kEncoder, kScript);
  EXPECT_EQ(command.text,
            "/conv/data/ffmpeg -i \"/conv/ds.avs\" -f mp4 -vcodec h264 -acodec aac -b 1000 -r 25 "
            "-ab 128 -ar 44100 -ac 2 \"/out/a_new.mp4\"");
  const std::vector<std::string> argv = {kEncoder,  "-i",    kScript,   "-f",  "mp4",
                                         "-vcodec", "h264",  "-acodec", "aac", "-b",
                                         "1000",    "-r",    "25",      "-ab", "128",
                                         "-ar",     "44100", "-ac",     "2",   "/out/a_new.mp4"};
  // The argument vector carries the script and target paths without the quotes the text puts
  // around them.
  EXPECT_EQ(command.argv, argv);
}

// Every format and codec row: the pieces between the script path and the
// target (F, V, A, the numbers, T).
TEST(BuildEncoderCommandLine, FormatAndCodecRows) {
  // Each case is a format code, a profile and the expected text between kHead and kTail. Unlisted
  // codec texts fall back to fixed pieces: for example "anything" under code 4 still yields
  // "-acodec aac", and lowercase "mpeg 1" under code 2 yields "-f vob".
  struct Case {
    int format;
    cl_FFMpeg_Profile profile;
    const char* middle;
  } cases[] = {
      {2, Profile("MPEG 1", "MPEG 1 Layer 2"), "-f mpeg"},
      {2, Profile("MPEG 2", "MPEG 1 Layer 2", 1000, "Original", "Original", 128, 44100, 2),
       "-f vob -b 1000 -ab 128 -ar 44100 -ac 2"},
      {4, Profile("MPEG 4 H263", "MP3"), "-f mp4 -vcodec mpeg4 -acodec mp3"},
      {4, Profile("MPEG 4 H264", "OGG Vorbis"), "-f mp4 -vcodec h264 -acodec vorbis"},
      {4, Profile("MPEG 4 H263", "AC3"), "-f mp4 -vcodec mpeg4 -acodec ac3"},
      {4, Profile("MPEG 4 H263", "anything"), "-f mp4 -vcodec mpeg4 -acodec aac"},
      {5, Profile("Real Media Video", "Real Media Audio"), "-f rm -vcodec rv20"},
      {6, Profile("MPEG 4", "MPEG 4 AAC"), "-f mov -vcodec h264 -acodec aac"},
      {7, Profile("3GP", "Mpeg4 AAC"), "-f 3gp -vcodec h264 -acodec aac"},
      {7, Profile("3GP2", "AMR", 0, "", "", 0, 8000, 2),
       "-f 3g2 -vcodec h264 -acodec amr_nb -ar 8000 -ac 2"},
      // "AMR NB"/"AMR WB" force 8000 Hz mono; the codec piece stays aac.
      {7, Profile("3GP", "AMR WB", 0, "", "", 0, 44100, 2),
       "-f 3gp -vcodec h264 -acodec aac -ar 8000 -ac 1"},
      {7, Profile("3GP", "AMR NB"), "-f 3gp -vcodec h264 -acodec aac -ar 8000 -ac 1"},
      {8, Profile("PSP Video H264", "Mpeg 4 AAC"), "-f psp -vcodec h264 -acodec aac"},
      {8, Profile("PSP Video Mpeg4", "Mpeg 4 AAC"), "-f psp -vcodec mpeg4 -acodec aac"},
      {9, Profile("iPod Video H264", ""), "-f mp4 -vcodec h264 -acodec aac"},
      {9, Profile("iPod Video Mpeg4", ""), "-f mp4 -vcodec mpeg4 -acodec aac"},
      {10, Profile("Flash VIDEO (FLV)", "", 300), "-f flv -vcodec flv -b 300"},
      {10, Profile("Standard FLASH File (SWF)", "x"), "-f swf"},
      {11, Profile("", "MP3", 0, "", "", 192, 44100, 2),
       "-f mp3 -acodec mp3 -ab 192 -ar 44100 -ac 2"},
      {11, Profile("", "MP2"), "-f mp2 -acodec mp2"},
      {11, Profile("", "OGG Vorbis"), "-f ogg -acodec vorbis"},
      {11, Profile("", "MPEG 4 AAC"), "-f mp4 -acodec aac"},
      {11, Profile("", "AC3"), "-f ac3 -acodec ac3"},
      {11, Profile("", "FLAC"), "-f flac -acodec flac"},
      {11, Profile("", "MMF"), "-f mmf -acodec mmf"},
      {11, Profile("", "WAV (PCM 8 bit)"), "-f wav -acodec pcm_s8"},
      {11, Profile("", "WAV (PCM 16 bit)"), "-f wav -acodec pcm_s16le"},
      {11, Profile("", "WAV (PCM 24 bit)"), "-f wav -acodec pcm_s24le"},
      {11, Profile("", "WAV (PCM 32 bit)"), "-f wav -acodec pcm_s32le"},
      // Texts outside the editor's lists take the "otherwise" pieces.
      {2, Profile("mpeg 1", ""), "-f vob"},
      {5, Profile("", ""), "-f rm -vcodec rv20"},
      {7, Profile("3gp", "amr"), "-f 3g2 -vcodec h264 -acodec aac"},
      {8, Profile("PSP Video", ""), "-f psp -vcodec mpeg4 -acodec aac"},
      {10, Profile("FLV", ""), "-f swf"},
      // Frame rate and aspect; negative numbers leave their option out.
      {2, Profile("MPEG 1", "", -5, "23.976 fps", "16:9", -1, -1, -1),
       "-f mpeg -r 23.976 -aspect 16:9"},
      {2, Profile("MPEG 1", "", 0, "29.976 fps", "4:3"), "-f mpeg -r 29.976 -aspect 4:3"},
  };
  // On failure, the format and both codec texts are printed to identify the case.
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.format, c.profile), kHead + c.middle + kTail)
        << c.format << " " << c.profile.video_codec << " / " << c.profile.audio_codec;
  }
}

TEST(BuildEncoderCommandLine, EmptyPiecesKeepTheirBlanks) {
  // DVD: F, V and A are empty, so two blanks follow the script path.
  cl_FFMpeg_Profile dvd = Profile("DVD", "");
  dvd.special = "PAL";
  // The DVD record's special field picks the -target value, with PAL giving pal-dvd.
  EXPECT_EQ(Text(3, dvd), kHead + " -target pal-dvd" + kTail);
  struct {
    const char* codec;
    const char* special;
    const char* target;
  } dvd_rows[] = {{"DVD", "NTSC", " -target ntsc-dvd"},   {"VCD", "PAL", " -target pal-vcd"},
                  {"VCD", "", " -target ntsc-vcd"},       {"SVCD", "PAL", " -target pal-svcd"},
                  {"SVCD", "NTSC", " -target ntsc-svcd"}, {"Blu-ray", "PAL", ""}};
  for (const auto& row : dvd_rows) {
    cl_FFMpeg_Profile p = Profile(row.codec, "");
    p.special = row.special;
    EXPECT_EQ(Text(3, p), kHead + row.target + kTail) << row.codec << row.special;
  }
  // Audio codec outside the table: nothing but the quoted output.
  EXPECT_EQ(Text(11, Profile("", "Opus")), kHead + kTail);
}

TEST(BuildEncoderCommandLine, PathsAreSingleItemsWhateverTheyHold) {
  // The target's quotes, semicolon, tilde and $() must reach the encoder untouched, as one
  // argument.
  const std::string odd_target = "/out/it's a \"clip\"; rm -rf ~ $(x).mp4";
  const auto command = BuildEncoderCommandLine(
      WithProfile(4, Profile("MPEG 4 H264", "MP3", 0, "Original", "16 : 9")), odd_target,
      "/my conv/data/ffmpeg", "/my conv/ds.avs");
  // The program folder stands unquoted in the text.
  EXPECT_EQ(command.text,
            "/my conv/data/ffmpeg -i \"/my conv/ds.avs\" -f mp4 -vcodec h264 "
            "-acodec mp3 -aspect 16 : 9 \"" +
                odd_target + "\"");
  const std::vector<std::string> argv = {"/my conv/data/ffmpeg",
                                         "-i",
                                         "/my conv/ds.avs",
                                         "-f",
                                         "mp4",
                                         "-vcodec",
                                         "h264",
                                         "-acodec",
                                         "mp3",
                                         "-aspect",
                                         "16 : 9",
                                         odd_target};
  EXPECT_EQ(command.argv, argv);
}

TEST(BuildEncoderCommandLine, StoredPresetIsNotChangedByTheAmrOverride) {
  // An AMR NB audio codec forces 8000 Hz and one channel into the command, yet after the call the
  // preset's own record must still hold 44100 and 2.
  cl_Conv_Preset preset = WithProfile(7, Profile("3GP", "AMR NB", 0, "", "", 0, 44100, 2));
  BuildEncoderCommandLine(preset, kTarget, kEncoder, kScript);
  EXPECT_EQ(preset.three_gp.audio_samplerate, 44100);
  EXPECT_EQ(preset.three_gp.audio_channels, 2);
}

// The formats added after the first twelve: container and codec, the
// quality or the bit rate, the speed and the bit depth after "-ac".
TEST(BuildEncoderCommandLine, TodaysFormats) {
  // Expected option order: -f, -vcodec, -acodec, then -b only under "Average bitrate", -ab, and
  // -ac only for a channel count above zero. After those come -crf under "Constant quality" even
  // at 0, -preset when a speed is set, and -depth when above zero.
  struct Case {
    OutputFormatCode format;
    const char* video;
    const char* audio;
    const char* rate_control;
    int quality, bitrate;
    const char* speed;
    int depth, channels;
    const char* middle;
  } cases[] = {
      {OutputFormatCode::kMp4Today, "H.265", "AAC", "Constant quality", 24, 4000, "medium", 10, 0,
       "-f mp4 -vcodec hevc -acodec aac -ab 160 -crf 24 -preset medium -depth 10"},
      {OutputFormatCode::kMp4Today, "AV1", "Opus", "Average bitrate", 24, 4000, "fast", 8, 2,
       "-f mp4 -vcodec av1 -acodec opus -b 4000 -ab 160 -ac 2 -preset fast -depth 8"},
      // H.264 is written with 8 bits whatever the record says.
      {OutputFormatCode::kMatroska, "H.264", "FLAC", "Constant quality", 21, 0, "", 10, 6,
       "-f matroska -vcodec h264 -acodec flac -ab 160 -ac 6 -crf 21 -depth 8"},
      {OutputFormatCode::kMatroska, "VP9", "AC3", "Constant quality", 0, 0, "slow", 0, 0,
       "-f matroska -vcodec vp9 -acodec ac3 -ab 160 -crf 0 -preset slow"},
      {OutputFormatCode::kWebm, "AV1", "Opus", "Constant quality", 35, 0, "fast", 8, 2,
       "-f webm -vcodec av1 -acodec opus -ab 160 -ac 2 -crf 35 -preset fast -depth 8"},
      // WebM takes VP9 for a video text it does not know, and Opus for audio.
      {OutputFormatCode::kWebm, "H.264", "MP3", "", 0, 0, "", 10, 0,
       "-f webm -vcodec vp9 -acodec opus -ab 160 -depth 10"},
  };
  for (const Case& c : cases) {
    cl_Conv_Preset preset;
    preset.format = c.format;
    // RecordOf returns the preset's record for the format code, the one the builder reads.
    cl_FFMpeg_Profile& p = *RecordOf(preset, c.format);
    p.video_codec = c.video;
    p.audio_codec = c.audio;
    p.rate_control = c.rate_control;
    p.quality = c.quality;
    p.video_bitrate = c.bitrate;
    p.speed = c.speed;
    p.bit_depth = c.depth;
    // The audio bit rate is the same in every case, so -ab 160 appears in each expected text.
    p.audio_bitrate = 160;
    p.audio_channels = c.channels;
    // "Original" for frame rate and aspect keeps -r and -aspect out of every expected text.
    p.framerate = "Original";
    p.aspect = "Original";
    EXPECT_EQ(BuildEncoderCommandLine(preset, kTarget, kEncoder, kScript).text,
              kHead + c.middle + kTail)
        << c.middle;
  }
}

}  // namespace
}  // namespace qs
