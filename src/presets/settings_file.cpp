#include "presets/settings_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <variant>

#include "presets/xml_reader.h"
#include "shared/atomic_file.h"
#include "shared/program_environment.h"
#include "shared/text.h"

namespace qs {
namespace {

// ---------------------------------------------------------------------------
// The keys of a Preset element, in file order: one table that the reader
// and the writer both walk.

using P = cl_FFMpeg_Profile;

// Where a value lives in a preset: a field of the preset itself, of its wmv
// record, or of one of its cl_FFMpeg_Profile records.
template <class T>
struct FieldPath {
  T cl_GenericPreset::*own = nullptr;
  T cl_WMV::*wmv = nullptr;
  RecordSlot record;
  T P::*field = nullptr;
};

// `Preset` is cl_Conv_Preset or const cl_Conv_Preset; the result follows its
// constness.
template <class T, class Preset>
auto& Resolve(Preset& preset, const FieldPath<T>& path) {
  if (path.record) return (*path.record.In(preset)).*(path.field);
  if (path.wmv) return preset.wmv.*(path.wmv);
  return preset.*(path.own);
}

struct FormatField {};  // the `format` code, stored as its format text

using KeyField =
    std::variant<FieldPath<std::string>, FieldPath<std::int32_t>, FieldPath<bool>, FormatField>;

// The keys of a record's group: the prefix, an underscore and the suffix
// ("mpg_video_codec"), in this order.
struct GroupKey {
  std::string_view suffix;
  std::variant<std::string P::*, std::int32_t P::*, bool P::*> field;
};
constexpr GroupKey kGroupKeys[] = {
    {"video_codec", &P::video_codec},
    {"audio_codec", &P::audio_codec},
    {"framerate", &P::framerate},
    {"aspect", &P::aspect},
    {"width", &P::width},
    {"height", &P::height},
    {"original_size", &P::original_size},
    {"audio_bitrate", &P::audio_bitrate},
    {"video_bitrate", &P::video_bitrate},
    {"audio_channels", &P::audio_channels},
    {"audio_samplerate", &P::audio_samplerate},
};

// The further keys of the records of the formats added after the first
// twelve, after the eleven above.
constexpr GroupKey kAddedGroupKeys[] = {
    {"rate_control", &P::rate_control},
    {"quality", &P::quality},
    {"speed", &P::speed},
    {"bit_depth", &P::bit_depth},
};

// One row of the key table: a single key, or the group of keys of a record.
// Rows marked `added` are the keys of the formats added after the first
// twelve: only presets of those formats carry them, so a file of presets of
// the twelve keeps its form.
struct KeyRow {
  std::string_view name;  // the key, or the group's prefix
  KeyField field;         // a single key's value
  RecordSlot group;       // set for a group
  bool added = false;
};

constexpr KeyRow Own(std::string_view name, std::string cl_GenericPreset::*member) {
  FieldPath<std::string> path;
  path.own = member;
  return {name, path, {}};
}
template <class T>
constexpr KeyRow Wmv(std::string_view name, T cl_WMV::*member) {
  FieldPath<T> path;
  path.wmv = member;
  return {name, path, {}};
}
template <class T>
constexpr FieldPath<T> RecordField(RecordSlot record, T P::*member) {
  FieldPath<T> path;
  path.record = record;
  path.field = member;
  return path;
}
template <class T>
constexpr KeyRow Field(std::string_view name, RecordSlot record, T P::*member) {
  return {name, RecordField(record, member), {}};
}
constexpr KeyRow Group(std::string_view prefix, RecordSlot record) {
  return {prefix, FormatField{}, record};
}
constexpr KeyRow AddedGroup(std::string_view prefix, OutputFormatCode code) {
  return {prefix, FormatField{}, RecordSlot::Added(code), true};
}

constexpr KeyRow kPresetKeyTable[] = {
    Own("name", &cl_GenericPreset::name),
    Own("comment", &cl_GenericPreset::comment),
    {"format", FormatField{}, {}},
    Wmv("wmv_profile_name", &cl_WMV::profile_name),
    Wmv("wmv_profile_file", &cl_WMV::profile_file),
    Wmv("wmv_profile_type", &cl_WMV::profile_type),
    Wmv("wmv_width", &cl_WMV::width),
    Wmv("wmv_height", &cl_WMV::height),
    Wmv("wmv_video_quality", &cl_WMV::video_quality),
    Wmv("wmv_video_bitrate", &cl_WMV::video_bitrate),
    Wmv("wmv_audio_bitrate", &cl_WMV::audio_bitrate),
    Wmv("wmv_audio_channels", &cl_WMV::audio_channels),
    Wmv("wmv_original_size", &cl_WMV::original_size),
    Field("avi_video_codec", &cl_Conv_Preset::avi, &P::video_codec),
    Field("avi_audio_codec", &cl_Conv_Preset::avi, &P::audio_codec),
    Field("avi_framerate", &cl_Conv_Preset::avi, &P::framerate),
    Field("avi_width", &cl_Conv_Preset::avi, &P::width),
    Field("avi_height", &cl_Conv_Preset::avi, &P::height),
    Field("avi_original_size", &cl_Conv_Preset::avi, &P::original_size),
    Field("avi_audio_channels", &cl_Conv_Preset::avi, &P::audio_channels),
    Field("avi_audio_samplerate", &cl_Conv_Preset::avi, &P::audio_samplerate),
    Field("avi_audio_bps", &cl_Conv_Preset::avi, &P::audio_bps),
    Group("mpg", &cl_Conv_Preset::mpg),
    Field("dvd_codec", &cl_Conv_Preset::dvd, &P::video_codec),
    Field("dvd_special", &cl_Conv_Preset::dvd, &P::special),
    Group("fl", &cl_Conv_Preset::fl),
    Group("psp", &cl_Conv_Preset::psp),
    Group("ipod", &cl_Conv_Preset::ipod),
    Group("3gp", &cl_Conv_Preset::three_gp),
    Group("qt", &cl_Conv_Preset::qt),
    Group("rm", &cl_Conv_Preset::rm),
    Group("mp4", &cl_Conv_Preset::mp4),
    Group("dv", &cl_Conv_Preset::dv),
    Field("audio_codec", &cl_Conv_Preset::audio, &P::audio_codec),
    Field("audio_bitrate", &cl_Conv_Preset::audio, &P::audio_bitrate),
    Field("audio_channels", &cl_Conv_Preset::audio, &P::audio_channels),
    Field("audio_samplerate", &cl_Conv_Preset::audio, &P::audio_samplerate),
    AddedGroup("mp4x", OutputFormatCode::kMp4Today),
    AddedGroup("mkv", OutputFormatCode::kMatroska),
    AddedGroup("webm", OutputFormatCode::kWebm),
};

// The table with its groups spelled out, one entry per key.
struct PresetKey {
  std::string name;
  KeyField field;
  bool added = false;  // written only for presets of the added formats
};

std::vector<PresetKey> ExpandKeyTable() {
  std::vector<PresetKey> keys;
  for (const KeyRow& row : kPresetKeyTable) {
    if (!row.group) {
      keys.push_back({std::string(row.name), row.field, row.added});
      continue;
    }
    auto add = [&](const GroupKey& key) {
      std::visit(
          [&]<class T>(T P::*member) {
            keys.push_back({std::string(row.name) + "_" + std::string(key.suffix),
                            RecordField(row.group, member), row.added});
          },
          key.field);
    };
    for (const GroupKey& key : kGroupKeys) add(key);
    if (row.added) {
      for (const GroupKey& key : kAddedGroupKeys) add(key);
    }
  }
  return keys;
}

const std::vector<PresetKey>& PresetKeys() {
  static const std::vector<PresetKey> keys = ExpandKeyTable();
  return keys;
}

// Key name -> position in PresetKeys().
const std::unordered_map<std::string_view, std::size_t>& PresetKeyIndex() {
  static const auto index = [] {
    std::unordered_map<std::string_view, std::size_t> map;
    const auto& keys = PresetKeys();
    for (std::size_t i = 0; i < keys.size(); ++i) map.emplace(keys[i].name, i);
    return map;
  }();
  return index;
}

// The window options in file order. `preset` is handled apart: it is left
// out when unset.
struct OptionKey {
  std::string_view name;
  bool SettingsOptions::*flag = nullptr;
  std::string SettingsOptions::*text = nullptr;
};

constexpr OptionKey kOptionKeysBeforePreset[] = {
    {"trayicon", &SettingsOptions::trayicon, nullptr},
    {"minimize", &SettingsOptions::minimize, nullptr},
    {"alwaysontop", &SettingsOptions::alwaysontop, nullptr},
    {"same_folder", &SettingsOptions::same_folder, nullptr},
    {"merge", &SettingsOptions::merge, nullptr},
};
constexpr OptionKey kOptionKeysAfterPreset[] = {
    {"output_dir", nullptr, &SettingsOptions::output_dir},
    {"open_file_dialog", nullptr, &SettingsOptions::open_file_dialog},
    {"open_list_dialog", nullptr, &SettingsOptions::open_list_dialog},
    {"save_list_dialog", nullptr, &SettingsOptions::save_list_dialog},
    {"select_dir_dialog", nullptr, &SettingsOptions::select_dir_dialog},
};

// ---------------------------------------------------------------------------
// Writing

class Writer {
 public:
  void Open(int level, std::string_view name) {
    Indent(level);
    out_ += '<';
    out_ += name;
    out_ += ">\r\n";
  }
  void Close(int level, std::string_view name) {
    Indent(level);
    out_ += "</";
    out_ += name;
    out_ += ">\r\n";
  }
  void Text(int level, std::string_view name, std::string_view text) {
    Indent(level);
    out_ += '<';
    out_ += name;
    out_ += '>';
    out_ += EncodeXmlText(text);
    out_ += "</";
    out_ += name;
    out_ += ">\r\n";
  }
  void Integer(int level, std::string_view name, long long value) {
    Text(level, name, std::to_string(value));
  }
  void Boolean(int level, std::string_view name, bool value) {
    Text(level, name, value ? "1" : "0");
  }
  std::string Take() { return std::move(out_); }
  std::string& out() { return out_; }

 private:
  void Indent(int level) { out_.append(static_cast<std::size_t>(level) * 2, ' '); }
  std::string out_;
};

void WritePreset(Writer& w, const cl_Conv_Preset& preset) {
  const bool added_format = IsAddedFormat(preset.format);
  for (const PresetKey& key : PresetKeys()) {
    if (key.added && !added_format) continue;
    std::visit(
        [&](const auto& field) {
          using F = std::decay_t<decltype(field)>;
          if constexpr (std::is_same_v<F, FormatField>) {
            w.Text(2, key.name, FormatTextFromCode(preset.format));
          } else if constexpr (std::is_same_v<F, FieldPath<std::string>>) {
            w.Text(2, key.name, Resolve(preset, field));
          } else if constexpr (std::is_same_v<F, FieldPath<std::int32_t>>) {
            w.Integer(2, key.name, Resolve(preset, field));
          } else {
            w.Boolean(2, key.name, Resolve(preset, field));
          }
        },
        key.field);
  }
}

// ---------------------------------------------------------------------------
// Reading

std::optional<std::int32_t> ReadInteger(std::string_view text) {
  // Blanks around a number are tolerated; the writer never puts any there.
  return ParseInt32(Trim(text));
}

// A boolean is the low 8 bits of its integer, non-zero meaning true.
std::optional<bool> ReadBoolean(std::string_view text) {
  auto value = ReadInteger(text);
  if (!value) return std::nullopt;
  return (static_cast<std::uint32_t>(*value) & 0xFFu) != 0;
}

// Children of `section` by name, first of each name only.
std::unordered_map<std::string_view, int> ChildrenByName(const XmlDocument& doc, int section) {
  std::unordered_map<std::string_view, int> map;
  for (int child = doc.FirstChild(section); child != XmlDocument::kNone;
       child = doc.NextSibling(child))
    map.emplace(doc.Name(child), child);
  return map;
}

void ReadPreset(const XmlDocument& doc, int element, cl_Conv_Preset& preset) {
  const auto& keys = PresetKeys();
  const auto& index = PresetKeyIndex();
  std::vector<bool> seen(keys.size());
  for (int child = doc.FirstChild(element); child != XmlDocument::kNone;
       child = doc.NextSibling(child)) {
    auto it = index.find(doc.Name(child));
    if (it == index.end() || seen[it->second]) continue;  // unknown, or not the first
    seen[it->second] = true;
    if (!doc.Closed(child)) continue;
    const std::string_view text = doc.Text(child);
    std::visit(
        [&](const auto& field) {
          using F = std::decay_t<decltype(field)>;
          if constexpr (std::is_same_v<F, FormatField>) {
            preset.format = FormatCodeFromText(text);
          } else if constexpr (std::is_same_v<F, FieldPath<std::string>>) {
            Resolve(preset, field) = std::string(text);
          } else if constexpr (std::is_same_v<F, FieldPath<std::int32_t>>) {
            if (auto value = ReadInteger(text)) Resolve(preset, field) = *value;
          } else {
            if (auto value = ReadBoolean(text)) Resolve(preset, field) = *value;
          }
        },
        keys[it->second].field);
  }
  // The added formats' records are kept only by their own presets, as they
  // are written.
  if (!IsAddedFormat(preset.format)) preset.added_records = {};
}

// The integer text of `section`'s child `count`, when there is one.
std::optional<std::int32_t> ReadCount(const XmlDocument& doc, int section) {
  int count = doc.FindChild(section, "count");
  if (count == XmlDocument::kNone || !doc.Closed(count)) return std::nullopt;
  return ReadInteger(doc.Text(count));
}

void ReadPresets(const XmlDocument& doc, Settings& settings) {
  int section = doc.FindTop("ConvPresets");
  if (section == XmlDocument::kNone) return;
  auto count = ReadCount(doc, section);
  if (!count || *count <= 0) return;
  auto children = ChildrenByName(doc, section);
  std::size_t present = 0;
  for (const auto& [name, node] : children)
    if (name.starts_with("Preset")) ++present;
  const std::size_t limit =
      std::min(static_cast<std::size_t>(*count), present + kMaxMissingPresets);
  // A text cut short (or malformed) lost the presets after the damage: they
  // would come back nameless with default values, and one cut inside with
  // defaults in place of what was cut off. Only whole presets are read from
  // it, so that no later save turns what was lost into something else.
  const bool cut_short = !doc.complete();
  for (std::size_t i = 0; i < limit; ++i) {
    cl_Conv_Preset preset;
    auto it = children.find("Preset" + std::to_string(i));
    if (cut_short && (it == children.end() || !doc.Closed(it->second))) continue;
    if (it != children.end()) ReadPreset(doc, it->second, preset);
    settings.presets.Append(preset);
  }
}

void ReadFiles(const XmlDocument& doc, Settings& settings) {
  int section = doc.FindTop("ConvFiles");
  if (section == XmlDocument::kNone) return;
  auto count = ReadCount(doc, section);
  if (!count) return;
  auto children = ChildrenByName(doc, section);
  // A missing File element ends the list, so the loop is bounded by the
  // elements actually present.
  for (std::int32_t j = 0; j < *count; ++j) {
    auto it = children.find("File" + std::to_string(j));
    if (it == children.end()) return;
    int filename = doc.FindChild(it->second, "filename");
    if (filename == XmlDocument::kNone || !doc.Closed(filename)) return;
    SettingsFileEntry entry;
    entry.path = std::string(doc.Text(filename));
    int checked = doc.FindChild(it->second, "checked");
    if (checked != XmlDocument::kNone && doc.Closed(checked))
      entry.checked = ReadBoolean(doc.Text(checked)).value_or(true);
    settings.files.push_back(std::move(entry));
  }
}

void ReadOptions(const XmlDocument& doc, SettingsOptions& options) {
  int section = doc.FindTop("other");
  if (section == XmlDocument::kNone) return;
  auto read = [&](const OptionKey& key) {
    int node = doc.FindChild(section, key.name);
    if (node == XmlDocument::kNone || !doc.Closed(node)) return;
    if (key.flag) {
      if (auto value = ReadBoolean(doc.Text(node))) options.*(key.flag) = *value;
    } else {
      options.*(key.text) = std::string(doc.Text(node));
    }
  };
  for (const OptionKey& key : kOptionKeysBeforePreset) read(key);
  int preset = doc.FindChild(section, "preset");
  if (preset != XmlDocument::kNone && doc.Closed(preset))
    options.preset = std::string(doc.Text(preset));
  for (const OptionKey& key : kOptionKeysAfterPreset) read(key);
}

// Each section is read under its own guard: running out of memory in one
// still lets the others load.
template <class F>
void Guarded(F&& read) {
  try {
    read();
  } catch (const std::exception&) {
  }
}

bool ReadSettingsDocument(const XmlDocument& doc, Settings& settings) {
  Guarded([&] { ReadPresets(doc, settings); });
  Guarded([&] { ReadFiles(doc, settings); });
  Guarded([&] { ReadOptions(doc, settings.options); });
  for (const char* section : {"ConvPresets", "ConvFiles", "other"}) {
    if (doc.FindTop(section) != XmlDocument::kNone) return true;
  }
  return false;
}

// "39.0 MiB"
std::string Megabytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1 << 20));
  return text;
}

}  // namespace

SettingsOptions DefaultSettingsOptions() {
  SettingsOptions options;
  std::string folder = ProgramEnvironment::Current().home;
  if (folder.back() != '/') folder += '/';
  options.open_file_dialog = folder;
  options.open_list_dialog = folder;
  options.save_list_dialog = folder;
  return options;
}

std::string SettingsToText(const Settings& settings) {
  Writer w;
  w.out() += "<?xml version=\"1.0\"?>\r\n";

  w.Open(0, "ConvPresets");
  w.Integer(1, "count", static_cast<long long>(settings.presets.size()));
  for (std::size_t i = 0; i < settings.presets.size(); ++i) {
    const std::string element = "Preset" + std::to_string(i);
    w.Open(1, element);
    WritePreset(w, *settings.presets[i]);
    w.Close(1, element);
  }
  w.Close(0, "ConvPresets");

  w.Open(0, "ConvFiles");
  w.Integer(1, "count", static_cast<long long>(settings.files.size()));
  for (std::size_t j = 0; j < settings.files.size(); ++j) {
    const std::string element = "File" + std::to_string(j);
    w.Open(1, element);
    w.Text(2, "filename", settings.files[j].path);
    w.Boolean(2, "checked", settings.files[j].checked);
    w.Close(1, element);
  }
  w.Close(0, "ConvFiles");

  const SettingsOptions& options = settings.options;
  auto write = [&](const OptionKey& key) {
    if (key.flag)
      w.Boolean(1, key.name, options.*(key.flag));
    else
      w.Text(1, key.name, options.*(key.text));
  };
  w.Open(0, "other");
  for (const OptionKey& key : kOptionKeysBeforePreset) write(key);
  // The main window's combo can select only a listed name: a stored name that
  // selects no preset means nothing is selected.
  if (options.preset && FindPresetByName(settings.presets, *options.preset)) {
    w.Text(1, "preset", *options.preset);
  }
  for (const OptionKey& key : kOptionKeysAfterPreset) write(key);
  w.Close(0, "other");
  return w.Take();
}

std::string SettingsTooLarge(std::size_t text_bytes) {
  return "the settings would take " + Megabytes(text_bytes) + ", more than the " +
         Megabytes(kMaxSettingsFileBytes) + " a start reads";
}

bool SaveSettings(const std::string& path, const Settings& settings, std::string* error) {
  const std::string text = SettingsToText(settings);
  // A file the next start could not read would lose everything in it.
  if (text.size() > kMaxSettingsFileBytes) {
    if (error) *error = SettingsTooLarge(text.size());
    return false;
  }
  return WriteFileAtomically(path, text, error);
}

bool ReadSettingsText(std::string_view text, Settings& settings) {
  if (text.size() > kMaxSettingsFileBytes) return false;
  return ReadSettingsDocument(XmlDocument(text), settings);
}

bool LoadSettings(const std::string& path, Settings& settings, std::string* error) {
  std::string bytes;
  if (!ReadWholeFile(path, bytes, kMaxSettingsFileBytes, error)) return false;
  if (!ReadSettingsText(bytes, settings)) {
    if (error) *error = path + " holds no settings";
    return false;
  }
  return true;
}

SettingsFileLoad LoadSettingsFile(const std::string& path, Settings& settings) {
  SettingsFileLoad load;
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return load;  // a first start
  std::string bytes;
  std::string error;
  if (!ReadWholeFile(path, bytes, kMaxSettingsFileBytes, &error)) {
    load.keep_reason = error;
    return load;
  }
  const XmlDocument doc(bytes);
  load.loaded = ReadSettingsDocument(doc, settings);
  // Every save writes the three sections whole: a file without one of them,
  // or cut off inside one, lost part of what it held.
  const bool whole = doc.complete() && doc.FindTop("ConvPresets") != XmlDocument::kNone &&
                     doc.FindTop("ConvFiles") != XmlDocument::kNone &&
                     doc.FindTop("other") != XmlDocument::kNone;
  if (!load.loaded) {
    if (!Trim(bytes).empty()) load.keep_reason = path + " holds no settings";
  } else if (!whole) {
    load.keep_reason = path + " is damaged: only a part of it could be read";
  }
  return load;
}

}  // namespace qs
