/*
 * Writes notes on probed sources as one text and reads them back, and finds the note whose stored
 * file identity equals a file's current one. SourceNotesText writes a header line and then one
 * line per note: the escaped path, the identity, the fixed stream fields, and then the counted
 * tags and chapters, with each field after the path led by a tab. ParseSourceNotes checks the
 * header, cuts out complete lines and hands each one to ParseNote, which drops any line whose
 * fields do not all parse. The field order in SourceNotesText and the indices in ParseNote must
 * stay in step, and kFieldCount marks where the counted lists begin.
 */
#include "avs/source_notes.h"

#include <sys/stat.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>
#include <type_traits>

namespace qs::avs {
namespace {

// The whole first line must equal this text, or ParseSourceNotes returns no notes at all.
constexpr std::string_view kHeader = "qova-source-notes 2";
// Fixed fields; then the tags (a count and a key and a value each) and the
// chapters (a count and a start, an end and a title each).
constexpr std::size_t kFieldCount = 24;

// Escapes only the backslash and the three characters that would end a field or a line, so a
// written field never holds a raw tab or line end and SplitFields can cut on every tab; a title
// "a<tab>b" is written as a, backslash, t, b.
void AppendEscaped(std::string& out, std::string_view text) {
  for (const char ch : text) {
    switch (ch) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += ch;
    }
  }
}

// Reverses AppendEscaped; any escape other than those four fails, and one failing field makes the
// whole note be dropped.
std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // A backslash as the last character has nothing after it to escape.
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        out += '\\';
        break;
      case 't':
        out += '\t';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

template <typename Number>
void AppendNumber(std::string& out, Number value) {
  // 64 characters hold the shortest round-trip text of any double or 64-bit integer, so to_chars
  // cannot run out of room and result.ptr marks the end of the digits.
  char buffer[64];
  // to_chars without a format writes the shortest text that from_chars reads back to the very same
  // value, and it ignores the locale, so numbers survive a write and a read unchanged.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The whole field as a number, or none (trailing text, overflow, not finite).
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // Both a failed parse (an empty field, a leading '-' for an unsigned type, overflow) and a
  // partial one such as "12x" give none.
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return std::nullopt;
  if constexpr (std::is_floating_point_v<Number>) {
    // from_chars accepts "inf" and "nan", which are refused here.
    if (!std::isfinite(value)) return std::nullopt;
  }
  return value;
}

// Only the exact texts SourceNotesText writes for a bool are accepted.
std::optional<bool> ParseFlag(std::string_view text) {
  if (text == "0") return false;
  if (text == "1") return true;
  return std::nullopt;
}

// Cuts at every tab and keeps empty fields, so "a<tab><tab>b" gives three fields and an empty line
// gives one empty field; the views point into `line`, which must outlive them.
std::vector<std::string_view> SplitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    // With npos as the count, substr takes the rest of the line.
    fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
    if (tab == std::string_view::npos) return fields;
    start = tab + 1;
  }
}

// The tags and the chapters after the fixed fields; false when they are not
// exactly what the counts say.
bool ParseLists(const std::vector<std::string_view>& f, SourceInfo& info) {
  // The fixed fields take indices 0 to kFieldCount - 1, so the tag count comes right after them.
  std::size_t at = kFieldCount;
  // Reads the count at `at` and moves past it, refusing a count whose items cannot fit in the
  // fields left; the division keeps a huge count from overflowing n * per_item. With 7 fields left
  // and 3 per chapter, at most 2 chapters pass.
  auto count = [&](std::size_t per_item) -> std::optional<std::size_t> {
    if (at >= f.size()) return std::nullopt;
    auto n = ParseNumber<std::size_t>(f[at++]);
    if (!n || *n > (f.size() - at) / per_item) return std::nullopt;
    return n;
  };
  const auto tags = count(2);
  if (!tags) return false;
  for (std::size_t i = 0; i < *tags; ++i, at += 2) {
    auto key = Unescaped(f[at]);
    auto value = Unescaped(f[at + 1]);
    if (!key || !value) return false;
    info.tags.emplace_back(std::move(*key), std::move(*value));
  }
  const auto chapters = count(3);
  if (!chapters) return false;
  for (std::size_t i = 0; i < *chapters; ++i, at += 3) {
    auto start = ParseNumber<double>(f[at]);
    auto end = ParseNumber<double>(f[at + 1]);
    auto title = Unescaped(f[at + 2]);
    if (!start || !end || !title) return false;
    info.chapters.push_back({*start, *end, std::move(*title)});
  }
  // Extra fields after the last chapter reject the line as well.
  return at == f.size();
}

std::optional<SourceNote> ParseNote(std::string_view line) {
  const std::vector<std::string_view> f = SplitFields(line);
  // Fewer than the fixed fields plus the two counts is a cut or foreign line.
  if (f.size() < kFieldCount + 2) return std::nullopt;
  SourceNote note;
  SourceInfo& info = note.info;
  auto path = Unescaped(f[0]);
  auto device = ParseNumber<std::uint64_t>(f[1]);
  auto inode = ParseNumber<std::uint64_t>(f[2]);
  auto size = ParseNumber<std::int64_t>(f[3]);
  auto modified = ParseNumber<std::int64_t>(f[4]);
  auto changed = ParseNumber<std::int64_t>(f[5]);
  auto has_video = ParseFlag(f[6]);
  auto video_index = ParseNumber<int>(f[7]);
  auto width = ParseNumber<int>(f[8]);
  auto height = ParseNumber<int>(f[9]);
  auto video_seconds = ParseNumber<double>(f[10]);
  auto frame_rate = ParseNumber<double>(f[11]);
  auto has_audio = ParseFlag(f[12]);
  auto audio_index = ParseNumber<int>(f[13]);
  auto sample_rate = ParseNumber<int>(f[14]);
  auto channels = ParseNumber<int>(f[15]);
  auto layout = Unescaped(f[16]);
  auto audio_seconds = ParseNumber<double>(f[17]);
  auto bit_depth = ParseNumber<int>(f[18]);
  auto primaries = Unescaped(f[19]);
  auto transfer = Unescaped(f[20]);
  auto space = Unescaped(f[21]);
  auto range = Unescaped(f[22]);
  auto language = Unescaped(f[23]);
  // Every field is parsed before any is checked; ParseLists fills info's lists directly, which
  // leaves nothing behind on failure because the whole note is then discarded.
  if (!path || !device || !inode || !size || !modified || !changed || !has_video || !video_index ||
      !width || !height || !video_seconds || !frame_rate || !has_audio || !audio_index ||
      !sample_rate || !channels || !layout || !audio_seconds || !bit_depth || !primaries ||
      !transfer || !space || !range || !language || *bit_depth < 0 || !ParseLists(f, info)) {
    return std::nullopt;
  }
  // What a reading of a file can give, nothing else.
  if (*width < 0 || *height < 0 || *sample_rate < 0 || *channels < 0 || *video_seconds < 0 ||
      *frame_rate < 0 || *audio_seconds < 0 || *video_index < -1 || *audio_index < -1) {
    return std::nullopt;
  }
  // The note is filled only after every check passed.
  note.path = std::move(*path);
  note.identity = {*device, *inode, *size, *modified, *changed};
  info.has_video = *has_video;
  info.video_index = *video_index;
  info.width = *width;
  info.height = *height;
  info.video_seconds = *video_seconds;
  info.frame_rate = *frame_rate;
  info.has_audio = *has_audio;
  info.audio_index = *audio_index;
  info.sample_rate = *sample_rate;
  info.channels = *channels;
  info.channel_layout = std::move(*layout);
  info.audio_seconds = *audio_seconds;
  info.bit_depth = *bit_depth;
  info.color_primaries = std::move(*primaries);
  info.color_transfer = std::move(*transfer);
  info.color_space = std::move(*space);
  info.color_range = std::move(*range);
  info.audio_language = std::move(*language);
  return note;
}

// Whole seconds scaled to nanoseconds plus the fraction: 12 s and 5 ns give 12000000005.
std::int64_t Nanoseconds(const timespec& ts) {
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

}  // namespace

// stat follows links, so a link and its target give the same identity; replacing the file (new
// inode) or any write that moves its size or times makes earlier notes stop matching.
std::optional<SourceIdentity> SourceIdentity::Of(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return SourceIdentity{
      static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
      static_cast<std::int64_t>(st.st_size), Nanoseconds(st.st_mtim), Nanoseconds(st.st_ctim)};
}

std::string SourceNotesText(const std::vector<SourceNote>& notes) {
  std::string text(kHeader);
  text += '\n';
  for (const SourceNote& note : notes) {
    const SourceInfo& info = note.info;
    AppendEscaped(text, note.path);
    // A generic lambda: each call writes a tab and then the value's number text.
    auto field = [&text](auto value) {
      text += '\t';
      AppendNumber(text, value);
    };
    field(note.identity.device);
    field(note.identity.inode);
    field(note.identity.size);
    field(note.identity.modified_ns);
    field(note.identity.changed_ns);
    // Written as 1 or 0, the only texts ParseFlag accepts.
    field(info.has_video ? 1 : 0);
    field(info.video_index);
    field(info.width);
    field(info.height);
    field(info.video_seconds);
    field(info.frame_rate);
    field(info.has_audio ? 1 : 0);
    field(info.audio_index);
    field(info.sample_rate);
    field(info.channels);
    // The channel layout is text amid numbers, so its tab and escaping are written by hand.
    text += '\t';
    AppendEscaped(text, info.channel_layout);
    field(info.audio_seconds);
    field(info.bit_depth);
    auto escaped = [&text](std::string_view value) {
      text += '\t';
      AppendEscaped(text, value);
    };
    for (const std::string* colour :
         {&info.color_primaries, &info.color_transfer, &info.color_space, &info.color_range}) {
      escaped(*colour);
    }
    escaped(info.audio_language);
    // The list counts are written as size_t, the type ParseLists reads them back as.
    field(info.tags.size());
    for (const auto& [key, value] : info.tags) {
      escaped(key);
      escaped(value);
    }
    field(info.chapters.size());
    for (const SourceChapter& chapter : info.chapters) {
      field(chapter.start);
      field(chapter.end);
      escaped(chapter.title);
    }
    text += '\n';
  }
  return text;
}

// Skips lines that do not parse without any error, so the result can hold fewer notes than the
// text has lines.
std::vector<SourceNote> ParseSourceNotes(std::string_view text) {
  std::vector<SourceNote> notes;
  std::size_t start = text.find('\n');
  // A text with no line end at all has no complete header.
  if (start == std::string_view::npos || text.substr(0, start) != kHeader) return notes;
  ++start;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without its line end was cut short.
    if (end == std::string_view::npos) break;
    if (auto note = ParseNote(text.substr(start, end - start))) notes.push_back(std::move(*note));
    start = end + 1;
  }
  return notes;
}

// Stats the file once and returns the first note with an equal identity; the stored path is never
// compared, so a renamed or hard-linked file still finds its note. The pointer points into
// `notes`.
const SourceNote* FindSourceNote(const std::vector<SourceNote>& notes, const std::string& path) {
  // Saves the stat when there is nothing to match.
  if (notes.empty()) return nullptr;
  const std::optional<SourceIdentity> now = SourceIdentity::Of(path);
  if (!now) return nullptr;
  for (const SourceNote& note : notes) {
    if (note.identity == *now) return &note;
  }
  return nullptr;
}

}  // namespace qs::avs
