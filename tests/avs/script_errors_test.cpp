// Syntax, the evaluator's rules and error messages; robustness against
// arbitrary input. No media is decoded here except for the one source.
#include <gtest/gtest.h>

#include <clocale>
#include <random>

#include "avs/parser.h"
#include "avs/script_error.h"
#include "plan_runner.h"
#include "shared/atomic_file.h"
#include "support/media_fixtures.h"
#include "support/temp_dir.h"

namespace qs::avs::test {
namespace {

class ScriptErrorsTest : public ::testing::Test {
 protected:
  // The clip is built once per suite in a heap TempDir that every test shares, and
  // TearDownTestSuite deletes it. At 25 fps its 0.4 s is 10 frames.
  static void SetUpTestSuite() {
    dir_ = new qs::test::TempDir();
    clip_ = dir_->File("clip.mkv");
    ASSERT_TRUE(MakeLavfiClip(clip_, "color=black:s=64x48:r=25:d=0.4", "sine=r=8000:d=0.4"));
  }
  static void TearDownTestSuite() { delete dir_; }
  // Src has no ConvertToYUY2 and no line break, so each case appends its own.
  static std::string Src() { return "DirectShowSource(\"" + clip_ + "\", fps=25)"; }
  static bool Compile(const std::string& text, std::string& error, FfmpegPlan& plan) {
    HostOptions o;
    o.temp_folder = dir_->path();
    // The script is compiled from memory. "ds.avs" is only the name used in messages, and no
    // script file is written.
    return CompileScriptText(text, "ds.avs", o, plan, error);
  }
  static qs::test::TempDir* dir_;
  static std::string clip_;
};
qs::test::TempDir* ScriptErrorsTest::dir_ = nullptr;
std::string ScriptErrorsTest::clip_;

TEST_F(ScriptErrorsTest, NumbersIgnoreTheProcessLocale) {
  // The re-encoding component compiles scripts inside a Qt process, which
  // takes the user's locale; "12.5" must not turn into 12 there.
  std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE locale";
  std::string error;
  FfmpegPlan plan;
  bool ok = Compile("DirectShowSource(\"" + clip_ + "\", fps=12.5)\n", error, plan);
  // The locale is restored before the assertion, so a failure does not leave de_DE set for later
  // tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  ASSERT_TRUE(ok) << error;
  EXPECT_DOUBLE_EQ(static_cast<double>(plan.clip.fps_num) / plan.clip.fps_den, 12.5);
}

TEST_F(ScriptErrorsTest, LanguageFormsCompile) {
  // Expected frames from the 10-frame source: TRIM(0, 4) gives 5, Trim(0, 1) gives 2, Trim(0,2)
  // gives 3, and last + last ++ last gives 3*10 = 30. Crop(2, 0, -2, -0) gives a width of 64-4 =
  // 60.
  struct Case {
    std::string text;
    int width;
    std::int64_t frames;
  } cases[] = {
      // comments, continuation, method chains without parentheses, case
      {"# header\n" + Src() + ".converttoyuy2 /* note */\nTRIM(0, 4) # five\n", 64, 5},
      {"a = " + Src() + "\nb = a.Trim(0,\n\\ 1)\nb\n", 64, 2},
      {"a = " + Src() + "\na.Crop(2, 0, -2, -0)\n", 60, 10},
      // implicit last for a function taking two clips; named arguments in any order
      {Src() + "\nx = Trim(0, 2)\nOverlay(x, y=1, x=2)\n", 64, 10},
      // arithmetic in arguments, colours, triple-quoted names
      {"DirectShowSource(\"\"\"" + clip_ +
           "\"\"\", fps=20+5)\nLetterbox(2*2, 8/2, x1=1, color=$FF00FF)\n",
       64, 10},
      // splicing a clip with itself, aligned and not
      {Src() + "\nlast + last ++ last\n", 64, 30},
      // lines ended by CR LF, as the script builder writes them; a byte-order mark
      {"\xEF\xBB\xBF# header\r\n" + Src() + ".ConvertToYUY2\r\nTrim(0,2)\r\n", 64, 3},
      // a still picture as the whole result gets real frames
      {"BlankClip(length=7, width=32, height=16, color=$102030)\n", 32, 7},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FfmpegPlan plan;
    std::string error;
    ASSERT_TRUE(Compile(c.text, error, plan)) << error;
    EXPECT_EQ(plan.clip.width, c.width);
    EXPECT_EQ(plan.clip.frame_count, c.frames);
  }
}

TEST_F(ScriptErrorsTest, ErrorsNameTheLine) {
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"\n\nFoo(1)\n", "ds.avs, line 3: there is no function named \"Foo\""},
      {Src() + "\nTextSub(\"a.srt\")\n",
       "ds.avs, line 2: there is no function named \"TextSub\" (its plug-in"},
      {"LoadPlugin(\"C:\\plugins\\evil.dll\")\n", "ds.avs, line 1: LoadPlugin: unknown plug-in"},
      {"DirectShowSource(\"/no/such/file.avi\", fps=25)\n",
       "ds.avs, line 1: DirectShowSource: cannot open \"/no/such/file.avi\""},
      {Src() + "\nTrim(\"a\", 2)\n",
       "ds.avs, line 2: Trim: argument \"first_frame\" must be an integer"},
      {Src() + "\nTrim(1)\n", "ds.avs, line 2: Trim: argument \"last_frame\" is missing"},
      {Src() + "\nCrop(0, 0, 0, 0, true, 1)\n", "ds.avs, line 2: Crop: too many arguments"},
      {Src() + "\nBlur(1.0, size=2)\n", "ds.avs, line 2: Blur: it has no argument named \"size\""},
      {"Trim(0, 10)\n", "ds.avs, line 1: Trim: there is no clip to work on"},
      {Src() + "\nCrop(0, 0, 100, 10)\n", "ds.avs, line 2: Crop: the area"},
      {Src() + "\nTrim(50, 60)\n", "ds.avs, line 2: Trim: frames 50 to 60 are not in the clip"},
      {Src() + "\nx = \"open\n", "ds.avs, line 2: unterminated string"},
      {Src() + "\nTrim(0,,2)\n", "ds.avs, line 2: unexpected \",\""},
      {"x = 1\n", "ds.avs, line 1: the script returns no clip"},
      {Src() + "\na = last\nb = BilinearResize(a, 32, 24)\na + b\n",
       "ds.avs, line 4: UnalignedSplice: the frame sizes differ"},
      {Src() + "\noverlay(last, mode=\"add\")\n",
       "ds.avs, line 2: Overlay: mode \"add\" is not supported"},
      {Src() + "\nx = 1 / 0\n", "ds.avs, line 2: division by zero"},
      {"ImageSource(\"" + clip_ + "x.png\")\n", "ds.avs, line 1: ImageSource: cannot open"},
      // a name quoted in the message keeps it one line
      {"LoadPlugin(\"a\nb\r\nc.dll\")\n",
       "ds.avs, line 1: LoadPlugin: unknown plug-in \"a b  c.dll\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    FfmpegPlan plan;
    std::string error;
    EXPECT_FALSE(Compile(c.text, error, plan));
    // Messages are compared by prefix only, so a case may list just the leading part of the text.
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
    // Every message must stay on one line, even when it quotes a name with line breaks.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
  FfmpegPlan plan;
  std::string error;
  // A script read from disk that does not exist is reported under its own file name, without a
  // line number.
  EXPECT_FALSE(CompileScript(dir_->File("missing.avs"), HostOptions(), plan, error));
  EXPECT_EQ(error.rfind("missing.avs: cannot read the script", 0), 0u) << error;
}

TEST_F(ScriptErrorsTest, NumbersAnywhereInTheIntegerRangeGiveAMessage) {
  // kMin is written as -max-1, so no literal outside the signed 64-bit range is needed.
  constexpr const char* kMax = "9223372036854775807";
  constexpr const char* kMin = "(-9223372036854775807-1)";
  const std::string blank = "BlankClip(length=10, width=64, height=48)\n";
  // Each case puts numbers at the edge of 64-bit arithmetic. 4611686018427387904 is 2^62, so
  // adding two of them reaches 2^63, which is out of range. 4294967360 is 2^32+64. Two clips of
  // 2000000000 frames make 4000000000. Each case must still end in a message, not in wrapped
  // numbers.
  const struct {
    std::string line;
    std::string message;  // the error after "ds.avs, line 2: "
  } cases[] = {
      {"Crop(4611686018427387904,0,4611686018427387904,0)", "Crop: the area 4611686018427387904,0"},
      {std::string("Crop(0,0,") + kMin + ",0)", "Crop: the area 0,0 "},
      {std::string("Crop(") + kMin + ",0,-1,-1)", "Crop: the area -9223372036854775808,0"},
      {std::string("Letterbox(") + kMax + "," + kMax + ")", "Letterbox: the borders do not fit"},
      {std::string("Letterbox(0,0,") + kMax + ",1)", "Letterbox: the borders do not fit"},
      {std::string("Trim(") + kMax + "," + kMin + ")", "Trim: frames 9223372036854775807 to"},
      {std::string("FadeIn(") + kMax + ")", "FadeIn: the number of frames must be between 0 and"},
      {std::string("FadeOut(") + kMax + ")", "FadeOut: the number of frames must be between 0 and"},
      {std::string("BlankClip(length=") + kMax + ")", "BlankClip: length must be between 1 and"},
      {"BlankClip(width=4294967360)", "BlankClip: the frame size must be between"},
      {std::string("ImageSource(\"") + clip_ + "\", " + kMin + ", " + kMax + ")",
       "ImageSource: too many frames"},
      {"BilinearResize(32, 24, 100000000000000000000000.0, 0, 8, 8)",
       "BilinearResize: the source window is not inside"},
      {"x = BlankClip(last, length=2000000000)\nx + x",
       "UnalignedSplice: the clip would have 4000000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    FfmpegPlan plan;
    std::string error;
    EXPECT_FALSE(Compile(blank + c.line + "\n", error, plan));
    EXPECT_EQ(error.rfind("ds.avs, line ", 0), 0u) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST_F(ScriptErrorsTest, ScriptsOfMillionsOfTermsEndInTime) {
  // Each of these once crashed (a recursive teardown of the syntax tree) or
  // grew without bound (quadratic copies).
  std::string sum = "x = 1";
  for (int k = 0; k < 500000; ++k) sum += "+1";
  std::string chain = "BlankClip()";
  for (int k = 0; k < 300000; ++k) chain += ".FlipVertical";
  std::string texts = "x = \"a\"";
  for (int k = 0; k < 300000; ++k) texts += "+\"bcd\"";
  std::string doubling = "x = \"abcdefgh\"\n";
  for (int k = 0; k < 30; ++k) doubling += "x = x + x\n";
  std::string splices = "v = BlankClip(length=1, width=8, height=8)\nv";
  for (int k = 0; k < 300000; ++k) splices += "+v";
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {sum + "\n", "ds.avs, line 1: the script returns no clip"},
      {chain + "\n", "ds.avs, line 1: expression is nested too deeply"},
      {texts + "\n", "ds.avs, line 1: the script returns no clip"},
      {doubling, "ds.avs, line 23: \"+\" would make a text longer than 16 MiB"},
      {splices + "\n", "ds.avs, line 2: UnalignedSplice: at most 1000 clips can be joined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    FfmpegPlan plan;
    std::string error;
    EXPECT_FALSE(Compile(c.text, error, plan));
    // Here the whole message must match, not just a prefix.
    EXPECT_EQ(error, c.message);
  }
}

TEST_F(ScriptErrorsTest, ArbitraryInputNeverCrashesOrHangs) {
  // The fixed seed gives the same 300 inputs on every run. Odd rounds use any byte 0..255, and
  // even rounds draw from an alphabet of script tokens.
  std::mt19937 rng(12345);
  const std::string alphabet = "()\",.=+-*/$#\\\n abcTrimLast0123456789\"\"\"/*";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    int n = static_cast<int>(rng() % 200);
    for (int k = 0; k < n; ++k) {
      text += round % 2 ? static_cast<char>(rng() % 256) : alphabet[rng() % alphabet.size()];
    }
    FfmpegPlan plan;
    std::string error;
    if (!Compile(text, error, plan)) {
      // A failed compile must always come with a message. A random text that compiles is also
      // accepted.
      EXPECT_FALSE(error.empty());
    }
  }
  // Deep nesting is an error, not a stack overflow; a long splice chain is fine.
  std::string deep = "x = " + std::string(100000, '(') + "1" + std::string(100000, ')') + "\n";
  FfmpegPlan plan;
  std::string error;
  EXPECT_FALSE(Compile(deep, error, plan));
  EXPECT_NE(error.find("nested too deeply"), std::string::npos) << error;
  std::string negations = "x = " + std::string(100000, '-') + "1\n";
  // 100000 unary minus signs must fail, but the message is not checked.
  EXPECT_FALSE(Compile(negations, error, plan));
  std::string chain = "x = 0";
  // The 20000 "+1" terms are accepted as a number, so the only error is that no clip is returned.
  for (int k = 0; k < 20000; ++k) chain += "+1";
  EXPECT_FALSE(Compile(chain + "\n", error, plan));
  EXPECT_EQ(error, "ds.avs, line 1: the script returns no clip");
}

}  // namespace
}  // namespace qs::avs::test
