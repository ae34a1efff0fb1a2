// Every format, codec and target combination the command-line builder can
// write, run through the built front on a 2-second clip and checked with
// ffprobe. One test per combination, so ctest spreads them over the cores.
#include <gtest/gtest.h>

#include <memory>

#include "front_support.h"
#include "support/media_fixtures.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace qs::test {
namespace {

struct Combo {
  const char* name;
  const char* legacy;  // the tokens between the script and the target
  const char* target;  // output file name
  const char* format;  // ffprobe format_name
  const char* vcodec;  // "" = no video stream
  const char* size;    // "WxH"
  const char* rate;    // r_frame_rate, "" = not checked
  const char* dar;     // display aspect, "" = not checked
  const char* acodec;
  int sample_rate, channels;
  int audio_kbps;  // audio bit rate, 0 = not checked
};

// The source: 160x120, 25 fps, 2 s, 48 kHz stereo.
constexpr const char* kMp4 = "mov,mp4,m4a,3gp,3g2,mj2";
const Combo kCombos[] = {
    // MPEG 1, 2
    {"Mpeg1", "-f mpeg -b 1000 -ab 128 -ar 44100 -ac 2", "a.mpg", "mpeg", "mpeg1video", "160x120",
     "25/1", "", "mp2", 44100, 2, 128},
    {"Mpeg2", "-f vob -b 1000 -ab 192 -ar 48000 -ac 2", "a.mpg", "mpeg", "mpeg2video", "160x120",
     "25/1", "", "mp2", 48000, 2, 192},
    // VCD, SVCD, DVD: the disc target fixes size, rate and codecs
    {"PalDvd", "-target pal-dvd", "a.vob", "mpeg", "mpeg2video", "720x576", "25/1", "4:3", "ac3",
     48000, 2, 448},
    {"NtscDvd", "-target ntsc-dvd", "a.vob", "mpeg", "mpeg2video", "720x480", "30000/1001", "4:3",
     "ac3", 48000, 2, 448},
    {"PalVcd", "-target pal-vcd", "a.dat", "mpeg", "mpeg1video", "352x288", "25/1", "4:3", "mp2",
     44100, 2, 224},
    {"NtscVcd", "-target ntsc-vcd", "a.dat", "mpeg", "mpeg1video", "352x240", "30000/1001", "4:3",
     "mp2", 44100, 2, 224},
    {"PalSvcd", "-target pal-svcd", "a.dat", "mpeg", "mpeg2video", "480x576", "25/1", "4:3", "mp2",
     44100, 2, 224},
    {"NtscSvcd", "-target ntsc-svcd", "a.dat", "mpeg", "mpeg2video", "480x480", "30000/1001", "4:3",
     "mp2", 44100, 2, 224},
    // MPEG 4 (the iPod lines are the same two video codecs with AAC)
    {"Mp4H264Aac", "-f mp4 -vcodec h264 -acodec aac -b 1000 -r 25 -ab 128 -ar 44100 -ac 2", "a.mp4",
     kMp4, "h264", "160x120", "25/1", "", "aac", 44100, 2, 0},
    {"Mp4H264Mp3", "-f mp4 -vcodec h264 -acodec mp3 -b 800 -ab 128 -ar 44100 -ac 2", "a.mp4", kMp4,
     "h264", "160x120", "25/1", "", "mp3", 44100, 2, 128},
    {"Mp4H264Vorbis", "-f mp4 -vcodec h264 -acodec vorbis -ab 128 -ar 44100 -ac 2", "a.mp4", kMp4,
     "h264", "160x120", "25/1", "", "vorbis", 44100, 2, 0},
    {"Mp4H264Ac3", "-f mp4 -vcodec h264 -acodec ac3 -ab 192 -ar 48000 -ac 2", "a.mp4", kMp4, "h264",
     "160x120", "25/1", "", "ac3", 48000, 2, 192},
    {"Mp4Mpeg4AacRateAspect",
     "-f mp4 -vcodec mpeg4 -acodec aac -b 1000 -r 23.976 -aspect 16:9 -ab 128 -ar 44100 -ac 2",
     "a.mp4", kMp4, "mpeg4", "160x120", "2997/125", "16:9", "aac", 44100, 2, 0},
    {"Mp4Mpeg4Mp3", "-f mp4 -vcodec mpeg4 -acodec mp3 -ab 96 -ar 22050 -ac 1", "a.mp4", kMp4,
     "mpeg4", "160x120", "25/1", "", "mp3", 22050, 1, 96},
    {"Mp4Mpeg4Vorbis", "-f mp4 -vcodec mpeg4 -acodec vorbis", "a.mp4", kMp4, "mpeg4", "160x120",
     "25/1", "", "vorbis", 48000, 2, 0},
    {"Mp4Mpeg4Ac3", "-f mp4 -vcodec mpeg4 -acodec ac3 -aspect 4:3", "a.mp4", kMp4, "mpeg4",
     "160x120", "25/1", "4:3", "ac3", 48000, 2, 0},
    // Real Media, QuickTime
    {"RealMedia", "-f rm -vcodec rv20 -b 500 -r 25 -ab 64 -ar 44100 -ac 2", "a.rm", "rm", "rv20",
     "160x120", "25/1", "", "ac3", 44100, 2, 64},
    {"QuickTime", "-f mov -vcodec h264 -acodec aac -b 1000 -r 29.97 -aspect 16:9 -ab 128", "a.mov",
     kMp4, "h264", "160x120", "2997/100", "16:9", "aac", 48000, 2, 0},
    // 3GP, 3GPP: AMR is always 8 kHz mono; "AMR NB"/"AMR WB" write AAC at 8 kHz mono
    {"ThreeGpAmr", "-f 3gp -vcodec h264 -acodec amr_nb -b 200 -r 15 -ab 12 -ar 8000 -ac 2", "a.3gp",
     kMp4, "h264", "160x120", "15/1", "", "amr_nb", 8000, 1, 13},
    {"ThreeG2Amr", "-f 3g2 -vcodec h264 -acodec amr_nb -ab 12 -ar 44100 -ac 2", "a.3g2", kMp4,
     "h264", "160x120", "25/1", "", "amr_nb", 8000, 1, 13},
    {"ThreeGpAac", "-f 3gp -vcodec h264 -acodec aac -b 200 -ab 64 -ar 44100 -ac 2", "a.3gp", kMp4,
     "h264", "160x120", "25/1", "", "aac", 44100, 2, 0},
    {"ThreeGpAmrWbOverride", "-f 3gp -vcodec h264 -acodec aac -ar 8000 -ac 1", "a.3gp", kMp4,
     "h264", "160x120", "25/1", "", "aac", 8000, 1, 0},
    {"ThreeG2Aac", "-f 3g2 -vcodec h264 -acodec aac -ab 32 -ar 16000 -ac 1", "a.3g2", kMp4, "h264",
     "160x120", "25/1", "", "aac", 16000, 1, 0},
    // PSP
    {"PspH264", "-f psp -vcodec h264 -acodec aac -b 640 -r 29.97 -ab 128 -ar 48000 -ac 2", "a.mp4",
     kMp4, "h264", "160x120", "2997/100", "", "aac", 48000, 2, 0},
    {"PspMpeg4", "-f psp -vcodec mpeg4 -acodec aac -b 640 -ab 128 -ar 24000 -ac 2", "a.mp4", kMp4,
     "mpeg4", "160x120", "25/1", "", "aac", 24000, 2, 0},
    // FLASH
    {"Flv", "-f flv -vcodec flv -b 500 -ab 64 -ar 22050 -ac 2", "a.flv", "flv", "flv1", "160x120",
     "25/1", "", "mp3", 22050, 2, 64},
    {"Swf", "-f swf", "a.swf", "swf", "flv1", "160x120", "25/1", "", "mp3", 44100, 2, 0},
    // Extract Audio
    {"Mp3", "-f mp3 -acodec mp3 -ab 128 -ar 44100 -ac 2", "a.mp3", "mp3", "", "", "", "", "mp3",
     44100, 2, 128},
    {"Mp2", "-f mp2 -acodec mp2 -ab 160 -ar 32000 -ac 1", "a.mp2", "mp3", "", "", "", "", "mp2",
     32000, 1, 160},
    {"OggVorbis", "-f ogg -acodec vorbis -ab 128 -ar 44100 -ac 2", "a.ogg", "ogg", "", "", "", "",
     "vorbis", 44100, 2, 0},
    {"Mpeg4Aac", "-f mp4 -acodec aac -ab 128 -ar 44100 -ac 2", "a.m4a", kMp4, "", "", "", "", "aac",
     44100, 2, 0},
    {"Ac3", "-f ac3 -acodec ac3 -ab 192 -ar 48000 -ac 2", "a.ac3", "ac3", "", "", "", "", "ac3",
     48000, 2, 192},
    {"Flac", "-f flac -acodec flac -ar 44100 -ac 2", "a.flac", "flac", "", "", "", "", "flac",
     44100, 2, 0},
    {"Mmf", "-f mmf -acodec mmf -ar 8000 -ac 1", "a.mmf", "mmf", "", "", "", "", "adpcm_yamaha",
     8000, 1, 0},
    {"MmfSilent", "-f mmf -acodec mmf", "a.mmf", "mmf", "", "", "", "", "adpcm_yamaha", 44100, 1,
     0},
    {"Wav8", "-f wav -acodec pcm_s8 -ar 22050 -ac 1", "a.wav", "wav", "", "", "", "", "pcm_u8",
     22050, 1, 0},
    {"Wav16", "-f wav -acodec pcm_s16le -ar 44100 -ac 2", "a.wav", "wav", "", "", "", "",
     "pcm_s16le", 44100, 2, 0},
    {"Wav24", "-f wav -acodec pcm_s24le", "a.wav", "wav", "", "", "", "", "pcm_s24le", 48000, 2, 0},
    {"Wav32", "-f wav -acodec pcm_s32le -ar 44100 -ac 2", "a.wav", "wav", "", "", "", "",
     "pcm_s32le", 44100, 2, 0},
    // An audio codec outside the builder's table: no -f, no -acodec, ".wav"
    {"UnknownAudioCodec", "-ab 128 -ar 44100 -ac 2", "a.wav", "wav", "", "", "", "", "pcm_s16le",
     44100, 2, 0},
};

double Ratio(const std::string& x_colon_y) {
  const auto colon = x_colon_y.find(':');
  if (colon == std::string::npos) return 0;
  return std::stod(x_colon_y.substr(0, colon)) / std::stod(x_colon_y.substr(colon + 1));
}

void PrintTo(const Combo& c, std::ostream* os) {
  *os << c.name << ": " << c.legacy;
}

class FrontFormats : public ::testing::TestWithParam<Combo> {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::make_unique<TempDir>();
    source_ = dir_->File("source clip.mkv");
    ASSERT_TRUE(
        Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=2", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000:duration=2", "-ac", "2", "-c:v", "mpeg4",
                "-q:v", "3", "-c:a", "pcm_s16le", "-shortest", source_}));
  }
  static void TearDownTestSuite() { dir_.reset(); }

  static std::unique_ptr<TempDir> dir_;
  static std::string source_;
};
std::unique_ptr<TempDir> FrontFormats::dir_;
std::string FrontFormats::source_;

TEST_P(FrontFormats, WritesTheExpectedFile) {
  const Combo& c = GetParam();
  TempDir out;
  const std::string script = out.Write("ds.avs", PlainScript(source_));
  const std::string target = out.File(c.target);
  std::vector<std::string> argv = {FrontPath(), "-i", script};
  for (const auto& t : Tokens(c.legacy)) argv.push_back(t);
  argv.push_back(target);

  const ProgramResult r = RunProgram(argv);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  if (*c.vcodec) {
    // Progress reaches the engine in FFmpeg's own form.
    EXPECT_NE(r.err.find("frame="), std::string::npos) << r.err;
  }

  Probed probed = Probe(target);
  EXPECT_EQ(probed.format["format_name"], c.format);
  const auto& v = probed.video;
  if (*c.vcodec) {
    EXPECT_EQ(v.count("codec_name") ? v.at("codec_name") : "", c.vcodec);
    EXPECT_EQ(v.at("width") + "x" + v.at("height"), c.size);
    if (*c.rate) {
      EXPECT_EQ(v.at("r_frame_rate"), c.rate);
    }
    if (*c.dar) {
      // MPEG-1 stores the pixel aspect from a short table: 4:3 on 352x288
      // comes back as 1958:1467.
      EXPECT_NEAR(Ratio(v.at("display_aspect_ratio")), Ratio(c.dar), 0.01)
          << v.at("display_aspect_ratio");
    }
    if (std::string(c.legacy).find("-b ") != std::string::npos && v.count("bit_rate") &&
        v.at("bit_rate") != "N/A" && std::stod(v.at("bit_rate")) < 1e8) {
      // -b is kbit/s: taken as bit/s the stream would carry a few kbit/s.
      EXPECT_GT(std::stod(v.at("bit_rate")), 100000) << v.at("bit_rate");
    }
    EXPECT_EQ(v.at("pix_fmt"), "yuv420p");
  } else {
    EXPECT_TRUE(v.empty()) << "unexpected video stream";
  }
  const auto& a = probed.audio;
  ASSERT_FALSE(a.empty()) << "no audio stream";
  EXPECT_EQ(a.at("codec_name"), c.acodec);
  EXPECT_EQ(a.at("sample_rate"), std::to_string(c.sample_rate));
  EXPECT_EQ(a.at("channels"), std::to_string(c.channels));
  if (c.audio_kbps > 0) {
    // -ab is kbit/s. AMR's mode nearest 12 is 12.2 kbit/s of speech, 12.8 with
    // the frame headers.
    const double kbps = std::stod(a.at("bit_rate")) / 1000.0;
    EXPECT_NEAR(kbps, c.audio_kbps, c.audio_kbps * 0.05) << a.at("bit_rate");
  }
  // Playable: FFmpeg decodes the whole file without a complaint.
  const ProgramResult decode =
      RunProgram({"ffmpeg", "-nostdin", "-v", "error", "-i", target, "-f", "null", "-"});
  EXPECT_EQ(decode.exit_code, 0);
  EXPECT_EQ(decode.err, "");

  const std::string duration = probed.format["duration"];
  if (duration != "N/A") {  // SWF files carry none
    EXPECT_NEAR(std::stod(duration), 2.0, 0.25);
  }
}

INSTANTIATE_TEST_SUITE_P(Legacy, FrontFormats, ::testing::ValuesIn(kCombos),
                         [](const ::testing::TestParamInfo<Combo>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace qs::test
