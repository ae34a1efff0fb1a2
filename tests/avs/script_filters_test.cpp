// Plug-in functions, pictures and text, Reverse and subtitle files on real
// runs; file names chosen to break any unescaped use.
#include <gtest/gtest.h>

#include <iconv.h>

#include <cmath>
#include <filesystem>

#include "plan_runner.h"
#include "shared/atomic_file.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs::avs::test {
namespace {

// Each character is one that some layer of quoting treats specially: a leading dash, an
// apostrophe, square brackets, a percent sign, a semicolon, a colon inside quotes and a non-ASCII
// letter. Paths and subtitle files built from it must reach FFmpeg and the script parser intact.
const std::string kNasty = "-it's a [test], 100% ; 'x:y' ü";

// The fixture adds nothing of its own; the tests use dir_, Run, Source and the frame helpers it
// inherits.
class ScriptFiltersTest : public ScriptRunTest {};

// Frame n has luma 16 + 4n; the sound is silent for 0.5 s, then a tone.
TEST_F(ScriptFiltersTest, ReverseInGraphAndBySegmentsGiveTheSameOrder) {
  // The source itself carries the awkward name, so its path must survive every quoting layer
  // between the script and FFmpeg.
  std::string ramp = dir_.File(kNasty + ".mkv");
  // 1.6 s at 25 fps gives 40 frames, and frame N has luma 16+4N, so frame 39 reaches 172. The
  // sound is silent for its first 0.5 s and then plays a 440 Hz tone at half amplitude.
  ASSERT_TRUE(MakeLavfiClip(
      ramp, "color=black:s=64x48:r=25:d=1.6,format=yuv420p,geq=lum='16+4*N':cb=128:cr=128",
      "aevalsrc='if(lt(t,0.5),0,0.5*sin(2*PI*440*t))':s=44100:d=1.6"));
  // With 0 the reversal stays in the filter graph. With 7 the host reverses in 7-frame pieces: 40
  // frames make 6 pieces, the last one 5 frames long.
  for (int segment : {0, 7}) {
    SCOPED_TRACE(segment);
    HostOptions options;
    options.reverse_segment_frames = segment;
    FfmpegPlan plan;
    std::string out = Run(Source(ramp) + "Reverse()\n", &plan, options);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(CountFrames(out), 40);
    // Frames 0 and 39 are the two ends, and frames 6 and 7 fall on either side of the first
    // 7-frame piece boundary.
    for (int n : {0, 6, 7, 20, 39}) {
      // Output frame n shows source frame 39-n. For example, n=6 is source frame 33, with luma
      // 16+132=148.
      int expected = 16 + 4 * (39 - n);
      int got = LumaAt(FrameBytes(out, n, "gray"), 64, 30, 20);
      // gray is full range: 16..235 maps to 0..255
      EXPECT_NEAR(got, (expected - 16) * 255 / 219, 3) << "frame " << n;
    }
    auto s = AudioSamples(out);
    // At 44100 Hz and 25 fps each frame has 1764 samples, so 40 frames give 70560, allowed to
    // differ by 2.
    ASSERT_NEAR(static_cast<double>(s.size()), 40 * 1764.0, 2.0);
    int first = 0, last = 0;
    // After reversal the tone comes first. The first 20000 samples (about 0.45 s) must reach past
    // 10000, which a half-amplitude tone (peak near 16383) does.
    for (std::size_t i = 0; i < 20000; ++i) first = std::max(first, std::abs(int{s[i]}));
    // The source's silent 0.5 s (22050 samples) now ends the clip, so every one of the last 20000
    // samples must be exactly zero.
    for (std::size_t i = s.size() - 20000; i < s.size(); ++i)
      last = std::max(last, std::abs(int{s[i]}));
    EXPECT_GT(first, 10000);
    EXPECT_EQ(last, 0);
    if (segment > 0) {
      // More than three temporary files shows that the clip really was split. They are deleted so
      // that the next run starts without them.
      EXPECT_GT(plan.temp_files.size(), 3u);
      for (const auto& f : plan.temp_files) std::filesystem::remove(f);
    }
  }
}

TEST_F(ScriptFiltersTest, CancelStopsThePrepassAndRemovesItsFiles) {
  std::string clip = dir_.File("clip.mkv");
  // One second at 25 fps is 25 frames, which makes five pieces of 5 frames for the pre-pass.
  ASSERT_TRUE(qs::test::MakeClip(clip, 1.0, 64, 48, "25", true));
  std::string temp = dir_.File("temp");
  std::filesystem::create_directory(temp);
  for (int allowed : {3, 6, 12}) {  // before the pre-pass, during its first run, later
    int polls = 0;
    HostOptions options;
    options.temp_folder = temp;
    options.reverse_segment_frames = 5;
    // Every poll increments the counter, and from poll allowed+1 onward the callback reports
    // cancellation. This makes the compile stop at a point that is the same on every run.
    options.cancelled = [&] { return ++polls > allowed; };
    FfmpegPlan plan;
    std::string error;
    std::string script = "DirectShowSource(\"" + clip + "\", fps=25)\nReverse()\n";
    // The compile has to fail, its error has to mention cancellation, and the temp folder must be
    // empty afterwards: no piece of the pre-pass may outlive the cancel.
    EXPECT_FALSE(CompileScriptText(script, "ds.avs", options, plan, error));
    EXPECT_NE(error.find("cancelled"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_empty(temp));
  }
}

TEST_F(ScriptFiltersTest, PluginFiltersRunAndKeepTheClipShape) {
  std::string clip = dir_.File("clip.mkv");
  ASSERT_TRUE(qs::test::MakeClip(clip, 0.4, 160, 120, "25", true));
  // The plugins are loaded by a Unix path, a Windows path with backslashes and a bare file name.
  // Each filter below must still be recognised.
  const std::string plugins =
      "LoadPlugin(\"/opt/x/plugins/LeakKernelDeint.dll\")\nLoadPlugin(\"C:\\p\\fft3dfilter.dll\")\n"
      "LoadPlugin(\"MSharpen.dll\")\nLoadPlugin(\"Dup.dll\")\nLoadPlugin(\"MSmooth.dll\")\n";
  // The last entry spans three script lines and wraps MSmooth between two colour conversions.
  for (const char* line :
       {"LeakKernelDeint(order=0,threshold=10)", "FFT3DFilter(sigma=2.5)", "MSharpen(10, 100)",
        "Dup(Threshold=3)", "ConvertToRGB\nMSmooth(threshold=15, strength=3)\nConvertToYUY2"}) {
    SCOPED_TRACE(line);
    FfmpegPlan plan;
    std::string out = Run(plugins + Source(clip) + line + "\n", &plan);
    ASSERT_FALSE(out.empty());
    // 0.4 s at 25 fps is 10 frames. Neither the frame count nor the 160 width may change.
    EXPECT_EQ(CountFrames(out), 10);
    EXPECT_EQ(qs::test::ProbeField(out, "v:0", "stream=width"), "160");
  }
}

TEST_F(ScriptFiltersTest, MSharpenChangesEdgesOnly) {
  std::string box = dir_.File("box.mkv");
  // A flat gray frame with a white box covering columns 20..39 and rows 10..29, so the clip has
  // both flat areas and sharp edges.
  ASSERT_TRUE(MakeLavfiClip(
      box, "color=gray:s=64x48:r=25:d=0.2,drawbox=x=20:y=10:w=20:h=20:color=white:t=fill"));
  std::string out = Run("LoadPlugin(\"MSharpen.dll\")\n" + Source(box) + "MSharpen(10, 200)\n");
  ASSERT_FALSE(out.empty());
  std::string before = FrameBytes(box, 0, "gray"), after = FrameBytes(out, 0, "gray");
  EXPECT_EQ(LumaAt(before, 64, 5, 40), LumaAt(after, 64, 5, 40));    // flat area untouched
  EXPECT_NE(LumaAt(before, 64, 19, 20), LumaAt(after, 64, 19, 20));  // edge sharpened
}

TEST_F(ScriptFiltersTest, AutoCropFindsTheBlackBorders) {
  std::string boxed = dir_.File("boxed.mkv");
  // A 120x80 gray picture padded to 160x120 with 20 black pixels on every side (160-120-20=20 and
  // 120-80-20=20 for the right and bottom).
  ASSERT_TRUE(MakeLavfiClip(boxed, "color=gray:s=120x80:r=25:d=0.4,pad=160:120:20:20:black"));
  FfmpegPlan plan;
  std::string out =
      Run("LoadPlugin(\"AutoCrop.dll\")\n" + Source(boxed) + "AutoCrop(mode=0)\n", &plan);
  ASSERT_FALSE(out.empty());
  // The cropped size is already known in the compiled plan, and the probe confirms that the output
  // has the same width.
  EXPECT_EQ(plan.clip.width, 120);
  EXPECT_EQ(plan.clip.height, 80);
  EXPECT_EQ(qs::test::ProbeField(out, "v:0", "stream=width"), "120");
}

TEST_F(ScriptFiltersTest, PictureLogoIsKeyedAndBlended) {
  std::string base = dir_.File("base.mkv");
  ASSERT_TRUE(MakeLavfiClip(base, "color=black:s=160x120:r=25:d=0.4"));
  // Red square on white: the white is keyed out.
  std::string png = dir_.File(kNasty + ".png");
  // The PNG is 40x40 white with a red square over 10..29 in both directions, and it is saved under
  // the awkward name.
  ASSERT_TRUE(qs::test::Ffmpeg({"-f", "lavfi", "-i",
                                "color=white:s=40x40,drawbox=x=10:y=10:w=20:h=20:color=red:t=fill",
                                "-frames:v", "1", png}));
  struct Case {
    const char* opacity;
    int red_min, red_max;
  } cases[] = {{"1", 200, 255}, {"0.6", 120, 180}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.opacity);
    FfmpegPlan plan;
    std::string out =
        Run(Source(base) + "logo1=ImageSource(\"\"\"" + png +
                "\"\"\").ConvertToRGB32\n"
                "maskclip=BlankClip(last,color=$FFFFFF)\n"
                "maskclip=ColorKeyMask(logo1, $FFFFFF, 10)\n"
                "overlay(logo1, mask=ShowAlpha(maskclip), mode=\"blend\", x=20, y=10, opacity=" +
                c.opacity + ")\n",
            &plan);
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(CountFrames(out), 10);
    // Frame 9 is the last of the 10 frames.
    std::string f = FrameBytes(out, 9, "rgb24");
    auto px = [&](int x, int y, int k) {
      // rgb24 is packed three bytes per pixel with rows of 160*3 bytes. k selects 0 red, 1 green,
      // 2 blue.
      return static_cast<unsigned char>(f[3 * (y * 160 + x) + k]);
    };
    EXPECT_GE(px(40, 30, 0), c.red_min);  // logo's red square at (20+20, 10+20)
    EXPECT_LE(px(40, 30, 0), c.red_max);
    // Low green shows that the pixel is red and not white that leaked through.
    EXPECT_LT(px(40, 30, 1), 80);
    EXPECT_LT(px(22, 12, 0), 40);  // white part keyed out: black base shows
    EXPECT_LT(px(22, 12, 1), 40);
  }
}

TEST_F(ScriptFiltersTest, TextLogoDrawsText) {
  std::string base = dir_.File("base.mkv");
  ASSERT_TRUE(MakeLavfiClip(base, "color=black:s=160x120:r=25:d=0.2"));
  std::string out =
      Run(Source(base) +
          "logo1=Subtitle(\"\"\"He said \"hi\": 100%, [ok]; \\n\"\"\", font=\"Arial\", size=24, "
          "text_color=$FF0000, x=10, y=30)\n"
          "overlay(logo1, x=0, y=0, opacity=1)\n");
  ASSERT_FALSE(out.empty());
  // An empty text draws nothing (and does not upset the text filter).
  EXPECT_FALSE(
      Run(Source(base) + "logo1=Subtitle(\"\", x=10, y=10)\noverlay(logo1, x=0, y=0, opacity=1)\n")
          .empty());
  std::string f = FrameBytes(out, 2, "rgb24");
  int red = 0;
  for (int y = 5; y < 35; ++y)
    for (int x = 10; x < 150; ++x) red += static_cast<unsigned char>(f[3 * (y * 160 + x)]) > 150;
  EXPECT_GT(red, 30);
}

TEST_F(ScriptFiltersTest, SubtitleFilesOfEachFormatRender) {
  std::string base = dir_.File("base.mkv");
  // One second is 25 frames. Frame 5, at 0.2 s, lies inside the first cue of every file below,
  // including the MicroDVD cue that runs from frame 0 to 100.
  ASSERT_TRUE(MakeLavfiClip(base, "color=black:s=160x120:r=25:d=1"));
  struct Case {
    const char* ext;
    std::string text;
  } cases[] = {
      {".srt", "1\n00:00:00,000 --> 00:00:05,000\nHELLO WORLD\n\n"},
      {".sub", "{0}{100}HELLO WORLD\n{101}{102}X\n{103}{104}Y\n"},
      {".smi",
       "<SAMI><BODY><SYNC Start=0><P>HELLO WORLD<SYNC Start=5000><P>&nbsp;</BODY></SAMI>\n"},
      {".psb", "{0:00:00}{0:00:05}HELLO|WORLD\n"},
      {".ass",
       "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, "
       "PrimaryColour\n"
       "Style: Default,Arial,30,&H00FFFFFF\n\n[Events]\nFormat: Layer, Start, End, Style, Text\n"
       "Dialogue: 0,0:00:00.00,0:00:05.00,Default,HELLO WORLD\n"},
      {".srt", "1\n00:00:00,000 --> 00:00:05,000\nCAF\xC9 \xC9T\xC9\n\n"},  // Windows-1252
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ext);
    // The subtitle file takes the awkward name, so the TextSub path must survive quoting as well.
    std::string sub = dir_.path() + "/" + kNasty + c.ext;
    ASSERT_TRUE(WriteFileAtomically(sub, c.text));
    std::string out =
        Run("LoadPlugin(\"vsfilter.dll\")\n" + Source(base) + "TextSub(\"\"\"" + sub + "\"\"\")\n");
    ASSERT_FALSE(out.empty());
    std::string f = FrameBytes(out, 5, "gray");
    int lit = 0;
    // A pixel counts as lit when its gray value is above 150.
    for (unsigned char v : f) lit += v > 150;
    // A black frame has none; how many the text lights depends on the face
    // that stands in for Arial (Liberation Sans, DejaVu Sans).
    EXPECT_GT(lit, 10);
  }
}

// `text` from one charset into another, by glibc's converter.
std::string Convert(const std::string& text, const char* from, const char* charset) {
  // iconv_open takes the target charset first and the source charset second.
  iconv_t cd = iconv_open(charset, from);
  // Four bytes per input byte covers every conversion used here. A single-byte code page needs at
  // most 3 UTF-8 bytes per byte, and UTF-8 needs at most 2 UTF-16 bytes per byte.
  std::string out(text.size() * 4 + 8, '\0');
  // iconv takes a non-const char** for its input, although it only reads through it.
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* to = out.data();
  std::size_t to_left = out.size();
  // iconv returns (size_t)-1 when a character cannot be converted. The test then fails and names
  // the target charset.
  EXPECT_NE(iconv(cd, &in, &in_left, &to, &to_left), static_cast<std::size_t>(-1)) << charset;
  iconv_close(cd);
  // to_left is the unused tail of the buffer, and it is cut off.
  out.resize(out.size() - to_left);
  return out;
}

std::string Encode(const std::string& utf8, const char* charset) {
  return Convert(utf8, "UTF-8", charset);
}

// A subtitle file in a legacy code page or UTF-16 burns in the same picture
// as the same file in UTF-8, in every subtitle format.
TEST_F(ScriptFiltersTest, SubtitlesInAnyCharsetBurnInTheRightLetters) {
  // 0.2 s gives 5 frames, and frame 3 is compared.
  std::string base = dir_.File("base.mkv");
  ASSERT_TRUE(MakeLavfiClip(base, "color=black:s=320x240:r=25:d=0.2"));
  // Each sentence uses letters outside ASCII from one code page: Western European for
  // Windows-1252, Russian for Windows-1251 and Central European for ISO-8859-2.
  const std::string western = "Voix ambiguë d'un cœur, größeren Zwerg";
  const std::string cyrillic = "Съешь же ещё этих мягких булок";
  const std::string central = "Příliš žluťoučký kůň úpěl ódy";
  auto srt = [](const std::string& text) {
    return "1\r\n00:00:00,000 --> 00:00:05,000\r\n" + text + "\r\n\r\n";
  };
  // Builds the same cue in each format from UTF-8 text. Any other extension falls back to the
  // SubRip layout used by srt.
  auto file_of = [](const std::string& ext, const std::string& text) -> std::string {
    if (ext == ".sub") return "{0}{100}" + text + "\n";
    if (ext == ".smi")
      return "<SAMI><BODY><SYNC Start=0><P>" + text + "<SYNC Start=5000><P>&nbsp;</BODY></SAMI>\n";
    if (ext == ".psb") return "{0:00:00}{0:00:05}" + text + "\n";
    if (ext == ".ass")
      return "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\nFormat: Name, Fontname, Fontsize, "
             "PrimaryColour\nStyle: Default,Arial,24,&H00FFFFFF\n\n[Events]\nFormat: Layer, Start, "
             "End, "
             "Style, Text\nDialogue: 0,0:00:00.00,0:00:05.00,Default," +
             text + "\n";
    return "1\r\n00:00:00,000 --> 00:00:05,000\r\n" + text + "\r\n\r\n";
  };
  // Writes the bytes, burns them in, and returns frame 3 in gray, or an empty string when the run
  // produced nothing.
  auto burn = [&](const std::string& name, const std::string& bytes) {
    std::string sub = dir_.File(name);
    EXPECT_TRUE(WriteFileAtomically(sub, bytes));
    std::string out =
        Run("LoadPlugin(\"vsfilter.dll\")\n" + Source(base) + "TextSub(\"\"\"" + sub + "\"\"\")\n");
    return out.empty() ? std::string() : FrameBytes(out, 3, "gray");
  };
  struct Case {
    const char* name;
    std::string ext;
    std::string text;   // UTF-8
    std::string bytes;  // the same file as stored
  };
  // The UTF-16 and UTF-8 cases prepend the standard byte-order mark for their encoding. Encode
  // converts the whole file, so the CRLF line ends are also encoded.
  const Case cases[] = {
      {"Windows-1252", ".srt", western, Encode(srt(western), "WINDOWS-1252")},
      {"Windows-1251", ".srt", cyrillic, Encode(srt(cyrillic), "WINDOWS-1251")},
      {"ISO-8859-2", ".srt", central, Encode(srt(central), "ISO-8859-2")},
      {"UTF-16LE", ".srt", cyrillic, "\xFF\xFE" + Encode(srt(cyrillic), "UTF-16LE")},
      {"UTF-16BE", ".srt", central, "\xFE\xFF" + Encode(srt(central), "UTF-16BE")},
      {"UTF-8 with a byte-order mark", ".srt", cyrillic, "\xEF\xBB\xBF" + srt(cyrillic)},
      {"Windows-1251 MicroDVD", ".sub", cyrillic,
       Encode(file_of(".sub", cyrillic), "WINDOWS-1251")},
      {"Windows-1251 SAMI", ".smi", cyrillic, Encode(file_of(".smi", cyrillic), "WINDOWS-1251")},
      {"Windows-1251 PowerDivX", ".psb", cyrillic,
       Encode(file_of(".psb", cyrillic), "WINDOWS-1251")},
      {"ISO-8859-2 SubStation", ".ass", central, Encode(file_of(".ass", central), "ISO-8859-2")},
  };
  // The counter gives each case its own file names, so no case reads a file written by an earlier
  // one.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ++n;
    // The reference is the same cue written in plain UTF-8 and in the same format.
    std::string reference = burn("utf8_" + std::to_string(n) + c.ext, file_of(c.ext, c.text));
    std::string burnt = burn("legacy_" + std::to_string(n) + c.ext, c.bytes);
    ASSERT_FALSE(reference.empty());
    int lit = 0;
    for (unsigned char v : reference) lit += v > 150;
    // Requiring more than 50 lit pixels keeps the test from passing by comparing two blank frames.
    EXPECT_GT(lit, 50);
    // The frames must be equal byte for byte.
    EXPECT_TRUE(burnt == reference);
  }
  // The comparison tells letters apart: Windows-1251 bytes read as
  // Windows-1252 give another picture.
  std::string misread = Convert(Encode(srt(cyrillic), "WINDOWS-1251"), "WINDOWS-1252", "UTF-8");
  EXPECT_FALSE(burn("misread.srt", misread) == burn("right.srt", srt(cyrillic)));
}

}  // namespace
}  // namespace qs::avs::test
