// The layers of docs/architecture.md, checked on the build's link libraries
// and on the sources' includes: arrows point down only, nothing below the
// engine knows Qt, and only the window (src/app/) uses Qt Widgets.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace qs {
namespace {

namespace fs = std::filesystem;

// The subsystems each subsystem may use (link and include), besides itself.
const std::map<std::string, std::set<std::string>>& Allowed() {
  // These are the subsystems that engine, cli and app may all use. "encoder" is not among them, so
  // none of those three may link or include the encoder subsystem directly.
  static const std::set<std::string> kBelowEngine = {"shared",  "process",  "presets", "mediainfo",
                                                     "filters", "filelist", "avs",     "reencoder"};
  // The lambda builds the table once, on the first call, and every test shares the same map
  // afterwards.
  static const std::map<std::string, std::set<std::string>> allowed = [] {
    std::map<std::string, std::set<std::string>> a = {
        {"shared", {}},
        {"process", {}},
        {"presets", {"shared"}},
        {"mediainfo", {"shared"}},
        {"filters", {"shared", "presets", "mediainfo"}},
        {"filelist", {"shared", "presets", "mediainfo", "filters"}},
        {"avs", {"shared", "process", "mediainfo"}},
        {"encoder", {"shared", "process", "mediainfo", "avs"}},
        {"reencoder", {"shared", "process", "mediainfo", "avs"}},
        {"engine", kBelowEngine},
    };
    // Each front end gets the engine's list plus "engine" itself. Neither front end is in the
    // other's set, so cli and app may not use each other.
    for (const char* front : {"cli", "app"}) {
      a[front] = kBelowEngine;
      a[front].insert("engine");
    }
    return a;
  }();
  return allowed;
}

// Every name except the three top subsystems counts as below the engine. That includes a src/
// folder missing from the table, which EverySubsystemHasItsPlace reports on its own.
bool BelowTheEngine(const std::string& sub) {
  return sub != "engine" && sub != "cli" && sub != "app";
}

// "qs_engine" -> its direct link libraries, as the build declares them.
std::map<std::string, std::vector<std::string>> LinkLibraries() {
  // Each line reads "target:lib;lib;...". A line without a colon is skipped, empty items are
  // dropped, and a target listed twice gets its lists appended. If the file cannot be opened, the
  // map comes back empty. Example: "qs_presets:qs_shared;;Qt6::Core" gives qs_presets ->
  // {qs_shared, Qt6::Core}.
  std::map<std::string, std::vector<std::string>> links;
  std::ifstream in(QS_LINKS_FILE);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::vector<std::string>& libs = links[line.substr(0, colon)];
    std::stringstream items(line.substr(colon + 1));
    for (std::string item; std::getline(items, item, ';');) {
      if (!item.empty()) libs.push_back(item);
    }
  }
  return links;
}

// "qs_mediainfo" and "qs_mediainfo_output_check" -> "mediainfo".
std::string Subsystem(const std::string& target) {
  // substr(3) throws std::out_of_range on a name shorter than three characters. The subsystem is
  // the text up to the next underscore, or the rest of the name if there is none:
  // "qs_encoder_source_reader" -> "encoder", "qs_shared" -> "shared".
  const std::string rest = target.substr(3);  // "qs_"
  return rest.substr(0, rest.find('_'));
}

struct Include {
  std::string file;  // relative to the source folder
  std::string name;  // as written
  bool angled;       // <...>
};

std::vector<Include> IncludesOf(const std::string& sub) {
  // The pattern allows leading blanks and blanks after '#'. Group 1 is the opening delimiter and
  // group 2 the name. A line like "// #include" fails the ^\s* anchor and is ignored.
  static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<Include> includes;
  const fs::path folder = fs::path(QS_SOURCE_DIR) / "src" / sub;
  // A table subsystem without a folder under src/ simply contributes no includes.
  if (!fs::is_directory(folder)) return includes;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    std::ifstream in(entry.path());
    std::string line;
    // Paths are relative to QS_SOURCE_DIR, so failure messages read like "src/filters/x.cpp".
    const std::string file = fs::relative(entry.path(), QS_SOURCE_DIR).string();
    while (std::getline(in, line)) {
      std::smatch m;
      if (std::regex_search(line, m, kInclude)) includes.push_back({file, m[2], m[1] == "<"});
    }
  }
  return includes;
}

// Every subsystem folder under src/.
std::vector<std::string> Subsystems() {
  std::vector<std::string> subs;
  // Only directories directly under src/ count; plain files there are ignored.
  for (const auto& entry : fs::directory_iterator(fs::path(QS_SOURCE_DIR) / "src")) {
    if (entry.is_directory()) subs.push_back(entry.path().filename().string());
  }
  return subs;
}

TEST(Layers, EverySubsystemHasItsPlace) {
  for (const std::string& sub : Subsystems()) {
    EXPECT_TRUE(Allowed().count(sub)) << "src/" << sub << " is not in the layer table";
  }
  const auto links = LinkLibraries();
  // At least nine targets are expected. This fails when the links file is missing or empty, which
  // would otherwise let the link test pass with nothing to check.
  EXPECT_GE(links.size(), 9u) << "the build's link libraries were not written";
  // The encoder's reader module is built from other subsystems' parts, so
  // its links are under the rule as well.
  ASSERT_TRUE(links.count("qs_encoder_source_reader"));
  for (const char* part : {"qs_avs_source_probe", "qs_mediainfo_output_check", "qs_shared_text"}) {
    const auto& libs = links.at("qs_encoder_source_reader");
    EXPECT_NE(std::find(libs.begin(), libs.end(), part), libs.end()) << part;
  }
}

TEST(Layers, LibrariesLinkOnlyDownwardsAndNoQtBelowTheEngine) {
  for (const auto& [target, libs] : LinkLibraries()) {
    const std::string sub = Subsystem(target);
    // This ASSERT ends the test before Allowed().at(sub) could throw for a subsystem not in the
    // table.
    ASSERT_TRUE(Allowed().count(sub)) << target;
    for (const std::string& lib : libs) {
      // Only the project's own "qs_" libraries are checked against the table. Third-party
      // libraries only meet the Qt checks below.
      if (lib.rfind("qs_", 0) == 0) {
        EXPECT_TRUE(Allowed().at(sub).count(Subsystem(lib))) << target << " links " << lib;
      }
      const bool qt = lib.find("Qt") != std::string::npos;
      if (BelowTheEngine(sub)) {
        EXPECT_FALSE(qt) << target << " links " << lib;
      }
      // Outside app, any name containing "Widgets" or "Qt6::Gui" fails. engine and cli may still
      // link other Qt libraries.
      if (sub != "app") {
        EXPECT_EQ(lib.find("Widgets"), std::string::npos) << target << " links " << lib;
        EXPECT_EQ(lib.find("Qt6::Gui"), std::string::npos) << target << " links " << lib;
      }
    }
  }
}

TEST(Layers, IncludesFollowTheDeclaredLinks) {
  const auto links = LinkLibraries();
  // Everything a target reaches through its links.
  auto reach = [&](const std::string& target) {
    std::set<std::string> seen;
    std::vector<std::string> todo = {target};
    while (!todo.empty()) {
      const std::string t = todo.back();
      todo.pop_back();
      if (!seen.insert(t).second) continue;
      if (auto it = links.find(t); it != links.end()) {
        todo.insert(todo.end(), it->second.begin(), it->second.end());
      }
    }
    return seen;
  };
  for (const auto& [target, libs] : links) {
    const std::string sub = Subsystem(target);
    // A part's sources are some of its subsystem's, checked with the whole.
    if (target != "qs_" + sub) continue;
    const std::set<std::string> reached = reach(target);
    for (const Include& inc : IncludesOf(sub)) {
      if (inc.angled) continue;
      // Only quoted includes with a folder part name a subsystem: "filters/x.h" -> "filters".
      const std::size_t slash = inc.name.find('/');
      if (slash == std::string::npos) continue;
      const std::string used = inc.name.substr(0, slash);
      // Includes of the subsystem's own headers are skipped, as are first folders that are not in
      // the table, such as "support/...".
      if (used == sub || !Allowed().count(used)) continue;
      EXPECT_TRUE(Allowed().at(sub).count(used)) << inc.file << " includes " << inc.name;
      // Being allowed is not enough: the main target must also reach qs_<used> through its links,
      // directly or transitively.
      EXPECT_TRUE(reached.count("qs_" + used)) << inc.file << " includes " << inc.name << " but "
                                               << target << " does not link qs_" << used;
    }
  }
}

TEST(Layers, NothingBelowTheEngineIncludesQt) {
  for (const std::string& sub : Subsystems()) {
    if (!BelowTheEngine(sub)) continue;
    for (const Include& inc : IncludesOf(sub)) {
      if (!inc.angled) continue;
      // The test is case-sensitive. Any angled name starting with "Q" or "qt" counts as Qt, e.g.
      // <QString> or <qtconcurrentrun.h>.
      const bool qt = inc.name.rfind("Q", 0) == 0 || inc.name.rfind("qt", 0) == 0;
      EXPECT_FALSE(qt) << inc.file << " includes <" << inc.name << ">";
    }
  }
}

TEST(Layers, OnlyTheWindowIncludesQtWidgets) {
  std::set<std::string> widgets;
  for (const auto& entry : fs::directory_iterator(QS_QTWIDGETS_DIR)) {
    widgets.insert(entry.path().filename().string());
  }
  // The ASSERT fails if the folder is wrong, because an empty or unrelated set would let every
  // include pass.
  ASSERT_TRUE(widgets.count("QWidget")) << QS_QTWIDGETS_DIR;
  for (const std::string& sub : Subsystems()) {
    if (sub == "app") continue;
    for (const Include& inc : IncludesOf(sub)) {
      if (!inc.angled) continue;
      // The first test matches <QtWidgets> and <QtWidgets/...>. The second matches any header
      // whose last path part names a file in the Qt Widgets folder, so both <QPushButton> and
      // <x/QPushButton> are caught.
      const bool widget =
          inc.name.rfind("QtWidgets", 0) == 0 || widgets.count(fs::path(inc.name).filename());
      EXPECT_FALSE(widget) << inc.file << " includes <" << inc.name << ">";
    }
  }
}

}  // namespace
}  // namespace qs
