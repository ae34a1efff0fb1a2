// settings.xml: the presets, the file list and the window options, in one
// file in the program folder.
//
// The reader and writer work on a plain value. The caller applies it: file
// entries go through the file list's AddFileToList, options to their
// controls. Reading survives any input: values that cannot be read keep
// their defaults, the rest is read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "presets/preset_model.h"

namespace qs {

// One file-list entry as the settings file keeps it.
struct SettingsFileEntry {
  std::string path;
  bool checked = true;

  bool operator==(const SettingsFileEntry&) const = default;
};

struct SettingsOptions {
  bool trayicon = false;     // "Show tray icon"
  bool minimize = false;     // "Minimize to tray"
  bool alwaysontop = false;  // "Always on top"
  bool same_folder = true;   // output next to the source ("Same as input")
  bool merge = false;        // "Merge input files to one output file"
  // Name selected in the main window's preset combo; unset when nothing is
  // selected. The `preset` element is left out when it is unset or names no
  // preset of the list.
  std::optional<std::string> preset;
  std::string output_dir;
  // Folders the file dialogs start in.
  std::string open_file_dialog;
  std::string open_list_dialog;
  std::string save_list_dialog;
  std::string select_dir_dialog;

  bool operator==(const SettingsOptions&) const = default;
};

// The options used when the file or a key is missing. The three open/save
// dialogs start in the user's home folder ($HOME with a trailing '/', or "/"
// when HOME is unset); the folder dialog starts with no folder.
SettingsOptions DefaultSettingsOptions();

// Copying a Settings value shares its presets (the list holds PresetPtr).
struct Settings {
  PresetList presets;
  std::vector<SettingsFileEntry> files;
  SettingsOptions options = DefaultSettingsOptions();
};

// Limits that keep a hostile or damaged file from costing unbounded time or
// memory.
inline constexpr std::size_t kMaxSettingsFileBytes = 32u << 20;  // 32 MiB
// `count` may ask for more presets than there are Preset elements (the
// missing ones load as empty presets); at most this many such empty presets
// are made beyond the Preset elements actually present.
inline constexpr std::size_t kMaxMissingPresets = 1024;

// The exact text of the file: UTF-8 without a byte-order mark, CR LF after
// every line, 127 keys per preset; presets of the formats added after the
// first twelve carry the keys of those formats' records after them.
std::string SettingsToText(const Settings& settings);

// Writes SettingsToText to `path` through a temporary file and a rename, so a
// failed write leaves the previous file whole. False (with a reason in
// `error`) when it could not be written, and, with nothing written, when the
// text is larger than kMaxSettingsFileBytes: the next start could not read
// it back.
bool SaveSettings(const std::string& path, const Settings& settings, std::string* error = nullptr);

// "the settings would take 39.0 MiB, more than the 32.0 MiB a start reads"
std::string SettingsTooLarge(std::size_t text_bytes);

// Reads a settings text into `settings`: appends presets and file entries and
// overwrites the options found. Never fails; damaged parts are skipped.
// Returns whether the text holds any of the three sections at all (false for
// a text that is no settings file, which then changes nothing).
bool ReadSettingsText(std::string_view text, Settings& settings);

// Reads the file at `path` into `settings`. False (with the reason in `error`)
// when the file cannot be read (missing, no access, no regular file, larger
// than kMaxSettingsFileBytes) or holds none of the three sections; `settings`
// is then unchanged. A damaged file still gives true with whatever could be
// read.
bool LoadSettings(const std::string& path, Settings& settings, std::string* error = nullptr);

// What the start of a program that writes its settings back found.
struct SettingsFileLoad {
  bool loaded = false;  // as LoadSettings
  // Why the file at the path must not be written over: it is there but
  // could not be read (no access, too large, no regular file), or only a
  // part of it could (cut short, malformed), so that writing back what was
  // read would lose the rest. Empty when it was read whole, is missing, or
  // holds nothing at all.
  std::string keep_reason;
};

// LoadSettings for a program that saves its settings to the same file later.
SettingsFileLoad LoadSettingsFile(const std::string& path, Settings& settings);

}  // namespace qs
