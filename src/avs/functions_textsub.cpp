// TextSub(file): a subtitle file rendered onto the clip with FFmpeg's
// subtitles filter (libass), at the clip's own frame times.
//
// SubRip, SubStation and Advanced SubStation files are read directly.
// Formats the filter cannot read well are converted into a temporary file
// first: MicroDVD .sub (frame numbers, converted at the clip's rate rather
// than FFmpeg's default 23.976), SubViewer .sub, SAMI .smi (whose blank
// cues stop the filter), and PowerDivX .psb (no reader in FFmpeg; converted
// here). A file in any other character set than UTF-8 (a legacy code page,
// UTF-16) is first converted to UTF-8 in the temp folder: the set is told
// by its byte-order mark or guessed from the text. The file name reaches the filter escaped for
// both levels of the graph syntax, so no character in it can change the
// graph.
#include <cctype>
#include <cstdio>

#include "avs/clip_ops.h"
#include "avs/filter_escape.h"
#include "avs/functions.h"
#include "avs/text_charset.h"
#include "shared/atomic_file.h"
#include "shared/number_format.h"
#include "shared/text.h"

namespace qs::avs {
namespace {

std::string FirstTextLine(const std::string& s) {
  std::size_t pos = 0;
  if (s.compare(0, 3, "\xEF\xBB\xBF") == 0) pos = 3;
  while (pos < s.size()) {
    std::size_t nl = s.find('\n', pos);
    std::string line = Trim(s.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    if (!line.empty()) return line;
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return "";
}

// "{0:00:01}{0:00:04}Hello|world" lines -> SubRip.
bool PsbToSrt(const std::string& in, std::string& out) {
  int index = 0;
  std::size_t pos = 0;
  while (pos < in.size()) {
    std::size_t nl = in.find('\n', pos);
    std::string line = Trim(in.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos));
    pos = nl == std::string::npos ? in.size() : nl + 1;
    int h1, m1, s1, h2, m2, s2, used = 0;
    if (std::sscanf(line.c_str(), "{%d:%d:%d}{%d:%d:%d}%n", &h1, &m1, &s1, &h2, &m2, &s2, &used) !=
            6 ||
        used <= 0) {
      continue;
    }
    std::string text = line.substr(static_cast<std::size_t>(used));
    for (auto& c : text) {
      if (c == '|') c = '\n';
    }
    char times[96];
    std::snprintf(times, sizeof times, "%02d:%02d:%02d,000 --> %02d:%02d:%02d,000", h1, m1, s1, h2,
                  m2, s2);
    out += std::to_string(++index) + "\n" + times + "\n" + text + "\n\n";
  }
  return index > 0;
}

}  // namespace

Value CompileTextSub(Evaluator& ev, const CallArgs& a) {
  std::string path = ev.ExistingFile("TextSub", a.String(1));
  ClipPtr clip = MaterializeFrames(ev, a.Clip(0));
  std::string content;
  if (!ReadWholeFile(path, content, 64u << 20))
    ev.Fail("TextSub: cannot read \"" + a.String(1) + "\"");
  std::string ext =
      AsciiLower(path.substr(path.rfind('.') == std::string::npos ? path.size() : path.rfind('.')));
  bool ass_style = ext == ".ass" || ext == ".ssa";
  if (ext == ".sub" && content.find('\0') != std::string::npos) {
    ev.Fail("TextSub: \"" + a.String(1) +
            "\" is a picture (VobSub) subtitle, which is not supported");
  }
  std::string charset = DetectCharset(content);
  if (charset != "UTF-8" || content.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    std::string utf8;
    if (!ConvertToUtf8(content, charset, utf8) && !ConvertToUtf8(content, "WINDOWS-1252", utf8)) {
      ev.Fail("TextSub: cannot read the characters of \"" + a.String(1) + "\"");
    }
    content = std::move(utf8);
    bool known = ext == ".srt" || ext == ".ass" || ext == ".ssa" || ext == ".sub" ||
                 ext == ".smi" || ext == ".sami" || ext == ".psb";
    path = ev.NewTempFile("_utf8" + (known ? ext : std::string(".txt")));
    if (!WriteFileAtomically(path, content)) ev.Fail("TextSub: cannot write a temporary file");
  }
  std::string first = FirstTextLine(content);
  std::string file = path;

  if (ext == ".sub") {
    file = ev.NewTempFile("_sub.ass");
    std::vector<std::string> argv;
    if (!first.empty() && first[0] == '{') {
      // MicroDVD counts frames: convert at the clip's rate.
      const std::string fps =
          FormatFixed(static_cast<double>(clip->info.fps_num) / clip->info.fps_den, 6);
      argv.insert(argv.end(), {"-f", "microdvd", "-subfps", fps});
    }
    argv.insert(argv.end(), {"-i", "file:" + path, "-f", "ass", "file:" + file});
    RunPrepass(ev, "TextSub", argv);
  } else if (ext == ".smi" || ext == ".sami") {
    file = ev.NewTempFile("_smi.srt");
    RunPrepass(ev, "TextSub", {"-f", "sami", "-i", "file:" + path, "-f", "srt", "file:" + file});
  } else if (ext == ".psb") {
    std::string srt;
    if (!PsbToSrt(content, srt)) ev.Fail("TextSub: \"" + a.String(1) + "\" holds no subtitles");
    file = ev.NewTempFile("_psb.srt");
    if (!WriteFileAtomically(file, srt)) ev.Fail("TextSub: cannot write a temporary file");
  }
  std::string chain = "subtitles=filename=" + EscapeFilterValue(file);
  if (!ass_style) {
    // The plug-in's look for plain-text formats: Arial 18 on a 384x288
    // canvas with a thick outline and shadow.
    chain += ":force_style=" +
             EscapeFilterValue(
                 "FontName=Arial,FontSize=18,Outline=2,Shadow=3,MarginL=20,MarginR=20,MarginV=20");
  }
  return Value::OfClip(WithVideo(ev, clip, chain));
}

}  // namespace qs::avs
