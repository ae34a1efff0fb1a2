#include "presets/settings_file.h"

#include <algorithm>
#include <bitset>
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
// The 127 keys of a Preset element, in file order. Reader and writer both
// walk this table.

// Where a value lives in a preset: a field of the preset itself, of its wmv
// record, or of one of its cl_FFMpeg_Profile records.
template <class T>
struct FieldPath {
  T cl_GenericPreset::*own = nullptr;
  T cl_WMV::*wmv = nullptr;
  cl_FFMpeg_Profile cl_Conv_Preset::*record = nullptr;
  T cl_FFMpeg_Profile::*field = nullptr;
};

// `P` is cl_Conv_Preset or const cl_Conv_Preset; the result follows its constness.
template <class T, class P>
auto& Resolve(P& preset, const FieldPath<T>& path) {
  if (path.record) return (preset.*(path.record)).*(path.field);
  if (path.wmv) return preset.wmv.*(path.wmv);
  return preset.*(path.own);
}

struct FormatField {};  // the `format` code, stored as its format text

struct PresetKey {
  std::string name;
  std::variant<FieldPath<std::string>, FieldPath<std::int32_t>, FieldPath<bool>, FormatField> field;
};

std::vector<PresetKey> BuildPresetKeys() {
  std::vector<PresetKey> keys;
  auto own = [&](std::string name, std::string cl_GenericPreset::*member) {
    FieldPath<std::string> path;
    path.own = member;
    keys.push_back({std::move(name), path});
  };
  auto wmv = [&]<class T>(std::string name, T cl_WMV::*member) {
    FieldPath<T> path;
    path.wmv = member;
    keys.push_back({std::move(name), path});
  };
  auto rec = [&]<class T>(std::string name, cl_FFMpeg_Profile cl_Conv_Preset::*record,
                          T cl_FFMpeg_Profile::*member) {
    FieldPath<T> path;
    path.record = record;
    path.field = member;
    keys.push_back({std::move(name), path});
  };
  using P = cl_FFMpeg_Profile;
  // The eleven keys of a record group, e.g. "mpg_video_codec".
  auto group = [&](const std::string& prefix, cl_FFMpeg_Profile cl_Conv_Preset::*record) {
    rec(prefix + "_video_codec", record, &P::video_codec);
    rec(prefix + "_audio_codec", record, &P::audio_codec);
    rec(prefix + "_framerate", record, &P::framerate);
    rec(prefix + "_aspect", record, &P::aspect);
    rec(prefix + "_width", record, &P::width);
    rec(prefix + "_height", record, &P::height);
    rec(prefix + "_original_size", record, &P::original_size);
    rec(prefix + "_audio_bitrate", record, &P::audio_bitrate);
    rec(prefix + "_video_bitrate", record, &P::video_bitrate);
    rec(prefix + "_audio_channels", record, &P::audio_channels);
    rec(prefix + "_audio_samplerate", record, &P::audio_samplerate);
  };

  own("name", &cl_GenericPreset::name);
  own("comment", &cl_GenericPreset::comment);
  keys.push_back({"format", FormatField{}});
  wmv("wmv_profile_name", &cl_WMV::profile_name);
  wmv("wmv_profile_file", &cl_WMV::profile_file);
  wmv("wmv_profile_type", &cl_WMV::profile_type);
  wmv("wmv_width", &cl_WMV::width);
  wmv("wmv_height", &cl_WMV::height);
  wmv("wmv_video_quality", &cl_WMV::video_quality);
  wmv("wmv_video_bitrate", &cl_WMV::video_bitrate);
  wmv("wmv_audio_bitrate", &cl_WMV::audio_bitrate);
  wmv("wmv_audio_channels", &cl_WMV::audio_channels);
  wmv("wmv_original_size", &cl_WMV::original_size);
  rec("avi_video_codec", &cl_Conv_Preset::avi, &P::video_codec);
  rec("avi_audio_codec", &cl_Conv_Preset::avi, &P::audio_codec);
  rec("avi_framerate", &cl_Conv_Preset::avi, &P::framerate);
  rec("avi_width", &cl_Conv_Preset::avi, &P::width);
  rec("avi_height", &cl_Conv_Preset::avi, &P::height);
  rec("avi_original_size", &cl_Conv_Preset::avi, &P::original_size);
  rec("avi_audio_channels", &cl_Conv_Preset::avi, &P::audio_channels);
  rec("avi_audio_samplerate", &cl_Conv_Preset::avi, &P::audio_samplerate);
  rec("avi_audio_bps", &cl_Conv_Preset::avi, &P::audio_bps);
  group("mpg", &cl_Conv_Preset::mpg);
  rec("dvd_codec", &cl_Conv_Preset::dvd, &P::video_codec);
  rec("dvd_special", &cl_Conv_Preset::dvd, &P::special);
  group("fl", &cl_Conv_Preset::fl);
  group("psp", &cl_Conv_Preset::psp);
  group("ipod", &cl_Conv_Preset::ipod);
  group("3gp", &cl_Conv_Preset::three_gp);
  group("qt", &cl_Conv_Preset::qt);
  group("rm", &cl_Conv_Preset::rm);
  group("mp4", &cl_Conv_Preset::mp4);
  group("dv", &cl_Conv_Preset::dv);
  rec("audio_codec", &cl_Conv_Preset::audio, &P::audio_codec);
  rec("audio_bitrate", &cl_Conv_Preset::audio, &P::audio_bitrate);
  rec("audio_channels", &cl_Conv_Preset::audio, &P::audio_channels);
  rec("audio_samplerate", &cl_Conv_Preset::audio, &P::audio_samplerate);
  return keys;
}

constexpr std::size_t kPresetKeyCount = 127;

const std::vector<PresetKey>& PresetKeys() {
  static const std::vector<PresetKey> keys = BuildPresetKeys();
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
  for (const PresetKey& key : PresetKeys()) {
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
  std::bitset<kPresetKeyCount> seen;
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
  for (std::size_t i = 0; i < limit; ++i) {
    cl_Conv_Preset preset;
    auto it = children.find("Preset" + std::to_string(i));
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
  static_assert(kPresetKeyCount == 127);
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

bool SaveSettings(const std::string& path, const Settings& settings, std::string* error) {
  return WriteFileAtomically(path, SettingsToText(settings), error);
}

bool ReadSettingsText(std::string_view text, Settings& settings) {
  if (text.size() > kMaxSettingsFileBytes) return false;
  XmlDocument doc(text);
  Guarded([&] { ReadPresets(doc, settings); });
  Guarded([&] { ReadFiles(doc, settings); });
  Guarded([&] { ReadOptions(doc, settings.options); });
  for (const char* section : {"ConvPresets", "ConvFiles", "other"}) {
    if (doc.FindTop(section) != XmlDocument::kNone) return true;
  }
  return false;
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

}  // namespace qs
