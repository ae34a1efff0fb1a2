/*
 * Lists the FFmpeg encoders that can be stored in an AVI file, gives each a unique display name,
 * and keeps option values set for each encoder. EnumerateAviCompressors filters libavcodec's
 * encoders, sorts them by lower-cased name and renames duplicates through AssignFriendlyNames.
 * FromFfmpeg builds one catalog from the video and audio lists. Lookups go from a display name to
 * an entry, and then by the entry's encoder name, which keys the stored settings. values_ is
 * guarded by mutex_, while the entry lists stay fixed after construction.
 */
#include "reencoder/compressor_catalog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cstdio>

#include "shared/text.h"

namespace qs::reencoder {

// Names that repeat after trimming are numbered from the second one on: "A", " A", "B" become "A",
// "A (2)", "B". The comparison is case-sensitive, so "a" and "A" stay apart.
std::vector<std::string> AssignFriendlyNames(const std::vector<std::string>& raw_names) {
  std::vector<std::string> names;
  std::map<std::string, int> seen;
  names.reserve(raw_names.size());
  for (const auto& raw : raw_names) {
    std::string name = Trim(raw);
    int count = ++seen[name];
    if (count > 1) {
      // " (%d)" takes at most 2 + 11 + 1 characters plus the terminator for any int, so 16 bytes
      // are enough.
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, " (%d)", count);
      name += suffix;
    }
    names.push_back(std::move(name));
  }
  return names;
}

std::vector<CompressorEntry> EnumerateAviCompressors(CompressorKind kind) {
  // When no AVI muxer is known, avi is null and the loop condition stops before iterating, which
  // gives an empty list.
  const AVOutputFormat* avi = av_guess_format("avi", nullptr, nullptr);
  AVMediaType wanted = kind == CompressorKind::kVideo ? AVMEDIA_TYPE_VIDEO : AVMEDIA_TYPE_AUDIO;
  std::vector<CompressorEntry> raw;
  void* iterator = nullptr;
  for (const AVCodec* c; avi && (c = av_codec_iterate(&iterator));) {
    if (!av_codec_is_encoder(c) || c->type != wanted) continue;
    // Encoders marked experimental, hardware or hybrid are left out.
    if (c->capabilities & (AV_CODEC_CAP_EXPERIMENTAL | AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID))
      continue;
    if (EndsWith(c->name, "_omx")) continue;
    // avformat_query_codec returns 1 only when the codec can be stored at normal compliance; 0 and
    // negative results are both skipped.
    if (avformat_query_codec(avi, c->id, FF_COMPLIANCE_NORMAL) != 1) continue;
    // long_name may be null, and the short encoder name then serves as the display name.
    raw.push_back({Trim(c->long_name ? c->long_name : c->name), c->name});
  }
  // Sorting before naming makes duplicate numbers follow encoder-name order among equal names; the
  // key is the lower-cased name, with ties broken by encoder.
  std::sort(raw.begin(), raw.end(), [](const CompressorEntry& a, const CompressorEntry& b) {
    std::string la = AsciiLower(a.name), lb = AsciiLower(b.name);
    return la != lb ? la < lb : a.encoder < b.encoder;
  });
  std::vector<std::string> raw_names;
  for (const auto& e : raw) raw_names.push_back(e.name);
  std::vector<std::string> names = AssignFriendlyNames(raw_names);
  // names has the same size and order as raw, so the positions line up.
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i].name = names[i];
  return raw;
}

CompressorCatalog::CompressorCatalog(std::vector<CompressorEntry> video,
                                     std::vector<CompressorEntry> audio)
    : video_(std::move(video)), audio_(std::move(audio)) {}

std::unique_ptr<CompressorCatalog> CompressorCatalog::FromFfmpeg() {
  return std::make_unique<CompressorCatalog>(EnumerateAviCompressors(CompressorKind::kVideo),
                                             EnumerateAviCompressors(CompressorKind::kAudio));
}

const std::vector<CompressorEntry>& CompressorCatalog::Entries(CompressorKind kind) const {
  // Any kind other than kVideo gets the audio list.
  return kind == CompressorKind::kVideo ? video_ : audio_;
}

std::string CompressorCatalog::NamesText(CompressorKind kind) const {
  std::string text;
  for (const auto& e : Entries(kind)) text += e.name + "\n";
  return text;
}

int CompressorCatalog::IndexOfName(CompressorKind kind, std::string_view name) const {
  const auto& entries = Entries(kind);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Case-insensitive for ASCII, and the first match wins; FindExact, used by the settings calls,
    // compares exactly.
    if (EqualsIgnoreAsciiCase(entries[i].name, name)) return static_cast<int>(i);
  }
  return -1;
}

const CompressorEntry* CompressorCatalog::EntryAt(CompressorKind kind, int index) const {
  const auto& entries = Entries(kind);
  if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) return nullptr;
  return &entries[static_cast<std::size_t>(index)];
}

const CompressorEntry* CompressorCatalog::FindExact(CompressorKind kind,
                                                    std::string_view name) const {
  for (const auto& e : Entries(kind)) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

bool CompressorCatalog::CompressorHasDialog(CompressorKind kind, std::string_view name) const {
  // True exactly when the encoder of an exactly matching name has settings; an unknown name gives
  // false.
  return !CompressorSettings(kind, name).empty();
}

std::vector<CompressorSetting> CompressorCatalog::CompressorSettings(CompressorKind kind,
                                                                     std::string_view name) const {
  const CompressorEntry* entry = FindExact(kind, name);
  return entry ? EncoderSettings(entry->encoder) : std::vector<CompressorSetting>{};
}

bool CompressorCatalog::SetCompressorSetting(CompressorKind kind, std::string_view name,
                                             const std::string& option, const std::string& value,
                                             std::string& error) {
  const CompressorEntry* entry = FindExact(kind, name);
  if (!entry) {
    error = "no compressor named \"" + std::string(name) + "\"";
    return false;
  }
  // Validated before the lock is taken; on failure, ValidateEncoderSetting's message is left in
  // error.
  if (!ValidateEncoderSetting(entry->encoder, option, value, error)) return false;
  std::lock_guard lock(mutex_);
  // operator[] creates an empty list on an encoder's first setting. Options keep their insertion
  // order, and setting one again overwrites it in place.
  auto& values = values_[entry->encoder];
  auto it = std::find_if(values.begin(), values.end(),
                         [&](const SettingValue& v) { return v.first == option; });
  if (it != values.end()) {
    it->second = value;
  } else {
    values.emplace_back(option, value);
  }
  return true;
}

void CompressorCatalog::ClearCompressorSettings(CompressorKind kind, std::string_view name) {
  const CompressorEntry* entry = FindExact(kind, name);
  if (!entry) return;
  std::lock_guard lock(mutex_);
  values_.erase(entry->encoder);
}

std::vector<SettingValue> CompressorCatalog::CompressorSettingValues(CompressorKind kind,
                                                                     std::string_view name) const {
  const CompressorEntry* entry = FindExact(kind, name);
  return entry ? SettingValuesOfEncoder(entry->encoder) : std::vector<SettingValue>{};
}

std::vector<SettingValue> CompressorCatalog::SettingValuesOfEncoder(
    const std::string& encoder) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(encoder);
  // A copy is returned under the lock, so callers can use it after the lock is released.
  return it == values_.end() ? std::vector<SettingValue>{} : it->second;
}

}  // namespace qs::reencoder
