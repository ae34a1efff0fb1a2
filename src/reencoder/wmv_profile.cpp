/*
 * Reads Windows Media profile files into a WmvProfile. ReadWmvProfileFile loads at most
 * kMaxProfileBytes and hands the bytes to ParseWmvProfile. That function converts the bytes to
 * UTF-8 and walks them with a tolerant TagScanner that keeps only tag names and attributes. Each
 * <streamconfig> gathers its values in a StreamValues, which is committed to the profile at the
 * next streamconfig tag or at the end of the text. Only the first audio stream and the first video
 * stream are kept, and parsing fails when there is no <profile> tag or no stream of either kind.
 */
#include "reencoder/wmv_profile.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "shared/atomic_file.h"
#include "shared/text.h"

namespace qs::reencoder {
namespace {

// The size cap, 1 MiB; a larger file is refused with a "too large" message.
constexpr std::size_t kMaxProfileBytes = 1 << 20;

// Encodes one code point as UTF-8 in one to four bytes, chosen by range: below 0x80 one byte,
// below 0x800 two, below 0x10000 three, otherwise four. E.g. U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Reads the bytes in pairs, with `little_endian` deciding which byte of each pair is the high one;
// a trailing odd byte is dropped. A unit in 0xD800–0xDBFF followed by one in 0xDC00–0xDFFF becomes
// a single code point, and both units are consumed. E.g. 0xD83D then 0xDE00 gives 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600. Any other unit is appended as its own code point.
std::string DecodeUtf16(std::string_view bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    auto lo = static_cast<unsigned char>(bytes[little_endian ? i : i + 1]);
    auto hi = static_cast<unsigned char>(bytes[little_endian ? i + 1 : i]);
    std::uint32_t unit = (hi << 8) | lo;
    // The check i + 3 < size makes sure a whole second unit exists before it is read.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      auto lo2 = static_cast<unsigned char>(bytes[little_endian ? i + 2 : i + 3]);
      auto hi2 = static_cast<unsigned char>(bytes[little_endian ? i + 3 : i + 2]);
      std::uint32_t next = (hi2 << 8) | lo2;
      if (next >= 0xDC00 && next < 0xE000) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, unit);
  }
  return out;
}

// Profiles written by Windows tools are usually UTF-16 with a byte-order mark.
std::string ToUtf8(std::string_view bytes) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  // The tests run in this order: a UTF-16 mark (little-endian, then big-endian), then a UTF-8
  // mark, which is stripped. Without a mark, a zero in just one of the first two bytes is taken as
  // UTF-16, as ASCII text in UTF-16 looks. E.g. '<' 0x00 reads as little-endian and 0x00 '<' as
  // big-endian. Anything else passes through unchanged.
  if (bytes.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE)
    return DecodeUtf16(bytes.substr(2), true);
  if (bytes.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF)
    return DecodeUtf16(bytes.substr(2), false);
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF)
    return std::string(bytes.substr(3));
  if (bytes.size() >= 2 && byte(0) != 0 && byte(1) == 0) return DecodeUtf16(bytes, true);
  if (bytes.size() >= 2 && byte(0) == 0 && byte(1) != 0) return DecodeUtf16(bytes, false);
  return std::string(bytes);
}

// Replaces the five named XML entities and numeric references such as &#65; or &#x41;, both giving
// 'A'. An '&' with no ';' within ten characters stays a literal '&'. Unknown names, and numeric
// references that are empty, malformed, zero or above 0x10FFFF, are copied through with their
// semicolon.
std::string DecodeEntities(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '&') {
      out.push_back(value[i]);
      continue;
    }
    std::size_t semi = value.find(';', i);
    if (semi == std::string_view::npos || semi - i > 10) {
      out.push_back('&');
      continue;
    }
    std::string_view entity = value.substr(i + 1, semi - i - 1);
    if (entity == "amp")
      out.push_back('&');
    else if (entity == "lt")
      out.push_back('<');
    else if (entity == "gt")
      out.push_back('>');
    else if (entity == "quot")
      out.push_back('"');
    else if (entity == "apos")
      out.push_back('\'');
    else if (!entity.empty() && entity[0] == '#') {
      bool hex = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X');
      std::string digits(entity.substr(hex ? 2 : 1));
      char* end = nullptr;
      unsigned long cp = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      if (digits.empty() || *end != '\0' || cp == 0 || cp > 0x10FFFF) {
        out.append(value.substr(i, semi - i + 1));
      } else {
        AppendUtf8(out, static_cast<std::uint32_t>(cp));
      }
    } else {
      out.append(value.substr(i, semi - i + 1));
    }
    // Jumps to the consumed ';', and the loop's increment then moves past it.
    i = semi;
  }
  return out;
}

// One scanned tag. Its name and attribute names are lower-cased so that lookups ignore case.
struct Tag {
  std::string name;  // lower case
  bool closing = false;
  std::map<std::string, std::string> attributes;  // lower-case names
};

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads the tags of the text one after the other, ignoring text content,
// comments, declarations and processing instructions.
class TagScanner {
 public:
  explicit TagScanner(std::string_view text) : text_(text) {}

  // Finds the next '<' and returns the tag there, skipping comments up to "-->" and anything
  // starting "<?" or "<!" up to the next '>'. An unterminated comment or declaration runs to the
  // end of the text. A tag with an empty name, as in "< x>", is read and then passed over. False
  // means no '<' is left.
  bool Next(Tag& tag) {
    while (true) {
      std::size_t open = text_.find('<', pos_);
      if (open == std::string_view::npos) return false;
      pos_ = open + 1;
      if (text_.substr(open, 4) == "<!--") {
        std::size_t end = text_.find("-->", open + 4);
        pos_ = end == std::string_view::npos ? text_.size() : end + 3;
        continue;
      }
      if (pos_ < text_.size() && (text_[pos_] == '?' || text_[pos_] == '!')) {
        std::size_t end = text_.find('>', pos_);
        pos_ = end == std::string_view::npos ? text_.size() : end + 1;
        continue;
      }
      // The reset keeps attributes of the previous tag from carrying over.
      tag = Tag{};
      if (pos_ < text_.size() && text_[pos_] == '/') {
        tag.closing = true;
        ++pos_;
      }
      std::size_t name_start = pos_;
      while (pos_ < text_.size() && !IsSpace(text_[pos_]) && text_[pos_] != '>' &&
             text_[pos_] != '/')
        ++pos_;
      tag.name = AsciiLower(text_.substr(name_start, pos_ - name_start));
      ReadAttributes(tag);
      if (!tag.name.empty()) return true;
    }
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }

  // Reads name=value pairs until '>' or the end of the text, with double, single or no quotes; a
  // name without '=' gets an empty value. A '/' is skipped wherever it appears, which covers
  // self-closing tags. The scan stops before a '<' so that a tag missing its '>' does not swallow
  // the next tag.
  void ReadAttributes(Tag& tag) {
    while (true) {
      SkipSpace();
      if (pos_ >= text_.size()) return;
      char c = text_[pos_];
      if (c == '>') {
        ++pos_;
        return;
      }
      if (c == '/') {
        ++pos_;
        continue;
      }
      if (c == '<') return;  // unterminated tag: the next tag starts here
      std::size_t name_start = pos_;
      while (pos_ < text_.size() && !IsSpace(text_[pos_]) && text_[pos_] != '=' &&
             text_[pos_] != '>' && text_[pos_] != '/' && text_[pos_] != '<') {
        ++pos_;
      }
      std::string name = AsciiLower(text_.substr(name_start, pos_ - name_start));
      SkipSpace();
      std::string value;
      if (pos_ < text_.size() && text_[pos_] == '=') {
        ++pos_;
        SkipSpace();
        if (pos_ < text_.size() && (text_[pos_] == '"' || text_[pos_] == '\'')) {
          char quote = text_[pos_++];
          // An unclosed quote takes the rest of the text as the value.
          std::size_t end = text_.find(quote, pos_);
          if (end == std::string_view::npos) end = text_.size();
          value = DecodeEntities(text_.substr(pos_, end - pos_));
          pos_ = end < text_.size() ? end + 1 : end;
        } else {
          std::size_t start = pos_;
          while (pos_ < text_.size() && !IsSpace(text_[pos_]) && text_[pos_] != '>' &&
                 text_[pos_] != '<')
            ++pos_;
          value = DecodeEntities(text_.substr(start, pos_ - start));
        }
      }
      // When an attribute is repeated, the first value wins.
      if (!name.empty() && !tag.attributes.count(name)) tag.attributes[name] = value;
      if (name.empty() && pos_ < text_.size() && text_[pos_] != '>') ++pos_;  // never stall
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

// Trims the attribute and parses it as a whole number first. If that fails and it parses as a
// decimal, it is rounded to the nearest integer, so "29.97" gives 30. The bound of 9e18 keeps
// llround inside the int64 range. A missing or unusable value gives nullopt, so the callers'
// value_or defaults apply.
std::optional<std::int64_t> Number(const Tag& tag, const char* name) {
  auto it = tag.attributes.find(name);
  if (it == tag.attributes.end()) return std::nullopt;
  std::string text = Trim(it->second);
  if (auto whole = ParseInt64(text)) return whole;
  if (auto decimal = ParseDecimal(text);
      decimal && std::isfinite(*decimal) && std::fabs(*decimal) < 9e18) {
    return static_cast<std::int64_t>(std::llround(*decimal));
  }
  return std::nullopt;
}

// Keeps sizes and counts inside 0..1,000,000 so they fit an int and negatives become 0; e.g. -5
// gives 0 and 3000000000 gives 1000000.
int ClampInt(std::int64_t value) {
  if (value < 0) return 0;
  if (value > 1000000) return 1000000;
  return static_cast<int>(value);
}

// A missing attribute reads as an empty string.
std::string Attribute(const Tag& tag, const char* name) {
  auto it = tag.attributes.find(name);
  return it == tag.attributes.end() ? std::string() : it->second;
}

enum class StreamKind { kUnknown, kAudio, kVideo };

// What one <streamconfig> says, collected before we know what kind it is.
struct StreamValues {
  // Starts unknown; majortype settles it, or failing that the first header tag that implies a
  // kind.
  StreamKind kind = StreamKind::kUnknown;
  std::int64_t bitrate = 0;
  std::int64_t header_bitrate = 0;  // videoinfoheader dwbitrate / waveformatex nAvgBytesPerSec x 8
  int width = 0, height = 0, rect_width = 0, rect_height = 0;
  double frame_rate = 0;
  // -1 means the profile gave no quality; Commit copies it unchanged.
  int quality = -1;
  int sample_rate = 0, channels = 0, bits_per_sample = 0;
};

// Matches by substring anywhere in the lower-cased GUID, so case and braces do not matter. No
// match leaves the kind unknown, and the stream's header tags may still set it.
StreamKind KindFromMajorType(std::string guid) {
  guid = AsciiLower(guid);
  if (guid.find("73647561") != std::string::npos) return StreamKind::kAudio;  // 'auds'
  if (guid.find("73646976") != std::string::npos) return StreamKind::kVideo;  // 'vids'
  return StreamKind::kUnknown;
}

// Fills the profile only when it has no stream of that kind yet, so later streams of a kind are
// ignored. A stream still of unknown kind is dropped. The streamconfig bitrate and the bitmap size
// are preferred, with the header bitrate and the rectangle size used when those are zero.
void Commit(const StreamValues& s, WmvProfile& profile) {
  std::int64_t bitrate = s.bitrate > 0 ? s.bitrate : s.header_bitrate;
  if (s.kind == StreamKind::kVideo && !profile.has_video) {
    profile.has_video = true;
    profile.video_bitrate = bitrate;
    profile.width = s.width > 0 ? s.width : s.rect_width;
    profile.height = s.height > 0 ? s.height : s.rect_height;
    profile.frame_rate = s.frame_rate;
    profile.video_quality = s.quality;
  } else if (s.kind == StreamKind::kAudio && !profile.has_audio) {
    profile.has_audio = true;
    profile.audio_bitrate = bitrate;
    profile.sample_rate = s.sample_rate;
    profile.channels = s.channels;
    profile.bits_per_sample = s.bits_per_sample;
  }
}

}  // namespace

// Resetting first means no values from an earlier call remain in `profile`.
bool ParseWmvProfile(std::string_view bytes, WmvProfile& profile, std::string& error) {
  profile = WmvProfile{};
  std::string text = ToUtf8(bytes);
  TagScanner scanner(text);
  Tag tag;
  bool seen_profile = false;
  std::optional<StreamValues> stream;
  while (scanner.Next(tag)) {
    if (tag.name == "profile" && !tag.closing) {
      seen_profile = true;
      profile.name = Attribute(tag, "name");
      profile.description = Attribute(tag, "description");
    } else if (tag.name == "streamconfig") {
      // An opening or a closing streamconfig both end the current stream. Its values therefore
      // never reach the next stream, and a stray closing tag only stops collection.
      if (stream) Commit(*stream, profile);
      stream.reset();
      if (!tag.closing) {
        stream.emplace();
        stream->kind = KindFromMajorType(Attribute(tag, "majortype"));
        stream->bitrate = Number(tag, "bitrate").value_or(0);
      }
    } else if (!tag.closing && stream) {
      if (tag.name == "videomediaprops") {
        if (auto q = Number(tag, "quality"); q && *q >= 0 && *q <= 100)
          stream->quality = static_cast<int>(*q);
      } else if (tag.name == "videoinfoheader" || tag.name == "videoinfoheader2") {
        if (stream->kind == StreamKind::kUnknown) stream->kind = StreamKind::kVideo;
        stream->header_bitrate = Number(tag, "dwbitrate").value_or(0);
        // Frame duration in units of 100 ns.
        if (auto t = Number(tag, "avgtimeperframe"); t && *t > 0)
          stream->frame_rate = 1e7 / static_cast<double>(*t);
      } else if (tag.name == "rctarget" || (tag.name == "rcsource" && stream->rect_width == 0)) {
        // rcTarget sets the rectangle whenever it is valid, while rcSource sets it only when none
        // is set yet. The target therefore wins in either order unless its right ≤ left or bottom
        // ≤ top. E.g. left 0, right 640, top 0, bottom 480 gives 640x480.
        auto l = Number(tag, "left").value_or(0), r = Number(tag, "right").value_or(0);
        auto t = Number(tag, "top").value_or(0), b = Number(tag, "bottom").value_or(0);
        if (r > l && b > t) {
          stream->rect_width = ClampInt(r - l);
          stream->rect_height = ClampInt(b - t);
        }
      } else if (tag.name == "bitmapinfoheader") {
        if (stream->kind == StreamKind::kUnknown) stream->kind = StreamKind::kVideo;
        stream->width = ClampInt(std::llabs(Number(tag, "biwidth").value_or(0)));
        // A negative height only marks a top-down bitmap.
        stream->height = ClampInt(std::llabs(Number(tag, "biheight").value_or(0)));
      } else if (tag.name == "waveformatex") {
        if (stream->kind == StreamKind::kUnknown) stream->kind = StreamKind::kAudio;
        stream->channels = ClampInt(Number(tag, "nchannels").value_or(0));
        stream->sample_rate = ClampInt(Number(tag, "nsamplespersec").value_or(0));
        stream->bits_per_sample = ClampInt(Number(tag, "wbitspersample").value_or(0));
        // nAvgBytesPerSec counts bytes, so it is multiplied by eight for bits per second; e.g.
        // 8000 gives 64000.
        stream->header_bitrate = Number(tag, "navgbytespersec").value_or(0) * 8;
      }
    }
  }
  // Commits a last stream whose closing streamconfig tag is missing.
  if (stream) Commit(*stream, profile);
  // The <profile> tag is required even when streams were found.
  if (!seen_profile) {
    error = "not a Windows Media profile (no <profile> element)";
    return false;
  }
  if (!profile.has_audio && !profile.has_video) {
    error = "the profile describes no audio or video stream";
    return false;
  }
  return true;
}

// Reads the file with the size cap. On failure it checks the file system only to word the error as
// missing, too large or unreadable; the reader's own reason is not passed on. Parse errors are
// prefixed with the path.
bool ReadWmvProfileFile(const std::string& path, WmvProfile& profile, std::string& error) {
  std::string bytes, reason;
  if (!ReadWholeFile(path, bytes, kMaxProfileBytes, &reason)) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      error = "the profile \"" + path + "\" does not exist";
    } else if (std::filesystem::is_regular_file(path, ec) &&
               std::filesystem::file_size(path, ec) > kMaxProfileBytes) {
      error = "the profile \"" + path + "\" is too large";
    } else {
      error = "cannot read the profile \"" + path + "\"";
    }
    return false;
  }
  if (!ParseWmvProfile(bytes, profile, reason)) {
    error = "cannot use the profile \"" + path + "\": " + reason;
    return false;
  }
  return true;
}

}  // namespace qs::reencoder
