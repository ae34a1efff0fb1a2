// The installed compressors for AVI output: the FFmpeg encoders whose
// streams can be written into an AVI file, one list for video and one for
// audio, each in a stable order (by friendly name, then encoder name), and
// the settings the user made for them in this session.
//
// A compressor's position in its list is the index the re-encoding
// component takes. Names are the encoders' descriptive names, trimmed; when
// several are the same, the second gets " (2)", the third " (3)" and so on.
//
// Thread use: the lists never change after construction. The session
// settings are guarded by a mutex; any thread may read or change them.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reencoder/encoder_options.h"

namespace qs::reencoder {

enum class CompressorKind { kVideo, kAudio };

struct CompressorEntry {
  std::string name;     // as listed
  std::string encoder;  // FFmpeg's encoder name
};

// One setting value: option name and value text.
using SettingValue = std::pair<std::string, std::string>;

// Listed names for raw names given in list order: trimmed, and a repeated
// name gets " (n)" appended, n counting its occurrences (2 for the second).
std::vector<std::string> AssignFriendlyNames(const std::vector<std::string>& raw_names);

// The encoders FFmpeg offers for AVI streams of the given kind, named and
// ordered as described above. Hardware encoders, hybrid hardware wrappers,
// OpenMAX wrappers and experimental encoders are left out: they cannot run
// on an ordinary machine without extra set-up.
std::vector<CompressorEntry> EnumerateAviCompressors(CompressorKind kind);

class CompressorCatalog {
 public:
  CompressorCatalog(std::vector<CompressorEntry> video, std::vector<CompressorEntry> audio);
  CompressorCatalog(const CompressorCatalog&) = delete;
  CompressorCatalog& operator=(const CompressorCatalog&) = delete;

  // The catalog of this machine's FFmpeg.
  static std::unique_ptr<CompressorCatalog> FromFfmpeg();

  const std::vector<CompressorEntry>& Entries(CompressorKind kind) const;
  // One name per line, in index order (each line ends with '\n').
  std::string NamesText(CompressorKind kind) const;
  // Position of the first entry whose name equals `name` with letter case
  // ignored; -1 when there is none.
  int IndexOfName(CompressorKind kind, std::string_view name) const;
  // The entry at `index`, or none when out of range.
  const CompressorEntry* EntryAt(CompressorKind kind, int index) const;
  // The entry whose name equals `name` exactly, or none.
  const CompressorEntry* FindExact(CompressorKind kind, std::string_view name) const;

  // True when the compressor named exactly `name` has settings a user can change.
  bool CompressorHasDialog(CompressorKind kind, std::string_view name) const;
  // Those settings, for building the form. Empty for unknown names.
  std::vector<CompressorSetting> CompressorSettings(CompressorKind kind,
                                                    std::string_view name) const;

  // Session values. Setting one checks it with the encoder; a value set again
  // replaces the earlier one. They apply to every later job using that compressor.
  bool SetCompressorSetting(CompressorKind kind, std::string_view name, const std::string& option,
                            const std::string& value, std::string& error);
  void ClearCompressorSettings(CompressorKind kind, std::string_view name);
  std::vector<SettingValue> CompressorSettingValues(CompressorKind kind,
                                                    std::string_view name) const;
  // The values for an encoder (by FFmpeg name), in the order first set.
  std::vector<SettingValue> SettingValuesOfEncoder(const std::string& encoder) const;

 private:
  std::vector<CompressorEntry> video_;
  std::vector<CompressorEntry> audio_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<SettingValue>> values_;  // by encoder name
};

}  // namespace qs::reencoder
