// The shipped artwork and help pages: every agreed picture is there, is an
// SVG of its agreed size that Qt draws, and the help is a self-contained set
// of pages that the build puts into the program folder.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const std::string kArtwork = std::string(QS_RESOURCES_DIR) + "artwork/";
const std::string kHelp = std::string(QS_RESOURCES_DIR) + "help/";

struct Picture {
  const char* path;  // under artwork/
  int width, height;
};

// The names and canvases the window's resource file relies on.
constexpr Picture kPictures[] = {
    {"toolbar/add.svg", 24, 24},
    {"toolbar/delete.svg", 24, 24},
    {"toolbar/clear.svg", 24, 24},
    {"toolbar/start.svg", 24, 24},
    {"toolbar/pause.svg", 24, 24},
    {"toolbar/stop.svg", 24, 24},
    {"toolbar/convert.svg", 24, 24},
    {"toolbar/capture.svg", 24, 24},
    {"toolbar/help.svg", 24, 24},
    {"toolbar/about.svg", 24, 24},
    {"toolbar/filters.svg", 24, 24},
    {"tray/tray1.svg", 32, 32},
    {"tray/tray2.svg", 32, 32},
    {"tray/tray3.svg", 32, 32},
    {"tray/tray4.svg", 32, 32},
    {"tray/tray5.svg", 32, 32},
    {"tray/tray6.svg", 32, 32},
    {"tray/tray_idle.svg", 32, 32},
    {"app/qova-strandel.svg", 256, 256},
    {"splash.svg", 330, 231},
    {"idle.svg", 344, 258},
    {"about_header.svg", 359, 55},
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class Artwork : public ::testing::Test {
 protected:
  // Drawing text needs a GUI application; one for the whole suite.
  static void SetUpTestSuite() {
    if (QGuiApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "qs_resources_tests";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
  }

  static QImage Render(const std::string& path, int width, int height) {
    QSvgRenderer renderer(QString::fromStdString(path));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (!renderer.isValid()) return {};
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
  }
};

// Well-formed XML with an <svg> root on the agreed canvas, no embedded
// bitmaps, and no font that a Debian install may lack.
TEST_F(Artwork, EveryPictureIsASelfContainedSvgOnItsCanvas) {
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(picture.path);
    const std::string path = kArtwork + picture.path;
    ASSERT_TRUE(fs::is_regular_file(path));
    QXmlStreamReader xml(QByteArray::fromStdString(ReadFile(path)));
    bool root_seen = false;
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      if (!root_seen) {
        root_seen = true;
        EXPECT_EQ(xml.name().toString(), "svg");
        EXPECT_EQ(xml.attributes().value("viewBox").toString().toStdString(),
                  "0 0 " + std::to_string(picture.width) + " " + std::to_string(picture.height));
      }
      EXPECT_NE(xml.name().toString(), "image");
      if (xml.attributes().hasAttribute("font-family")) {
        EXPECT_EQ(xml.attributes().value("font-family").toString(), "DejaVu Sans");
      }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_TRUE(root_seen);
  }
}

bool HasVisiblePixels(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 0) return true;
  return false;
}

TEST_F(Artwork, QtDrawsEveryPicture) {
  for (const Picture& picture : kPictures) {
    SCOPED_TRACE(picture.path);
    const QImage image = Render(kArtwork + picture.path, picture.width, picture.height);
    ASSERT_FALSE(image.isNull()) << "Qt SVG rejects the file";
    EXPECT_TRUE(HasVisiblePixels(image));
  }
}

// Each frame of the tray animation must differ from the one before it,
// the sixth from the first included, or the icon stands still.
TEST_F(Artwork, TrayFramesMoveFromOneToTheNext) {
  std::vector<QImage> frames;
  for (int n = 1; n <= 6; ++n)
    frames.push_back(Render(kArtwork + "tray/tray" + std::to_string(n) + ".svg", 32, 32));
  for (std::size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i + 1));
    ASSERT_FALSE(frames[i].isNull());
    EXPECT_FALSE(frames[i] == frames[(i + 1) % frames.size()]) << "same picture as the next frame";
  }
}

std::vector<fs::path> HelpFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(kHelp))
    if (entry.is_regular_file()) files.push_back(entry.path());
  return files;
}

// Every href and src of a page, as written.
std::vector<std::string> Links(const std::string& page) {
  static const std::regex kLink(R"re(\b(?:href|src)\s*=\s*"([^"]*)")re", std::regex::icase);
  std::vector<std::string> links;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), kLink);
       it != std::sregex_iterator(); ++it)
    links.push_back((*it)[1].str());
  return links;
}

// The help opens from a local folder in whatever browser the user has: it
// must need nothing beyond its own folder and run no code.
TEST(Help, PagesLinkOnlyToEachOtherAndEveryPageIsReachable) {
  std::set<std::string> pages, linked_from_index;
  for (const fs::path& file : HelpFiles())
    if (file.extension() == ".html") pages.insert(file.filename().string());
  ASSERT_TRUE(pages.count("index.html"));
  ASSERT_GT(pages.size(), 1u);

  for (const std::string& page : pages) {
    SCOPED_TRACE(page);
    const std::string text = ReadFile(kHelp + page);
    EXPECT_EQ(text.find("<script"), std::string::npos);
    for (const std::string& link : Links(text)) {
      SCOPED_TRACE(link);
      EXPECT_EQ(link.find(':'), std::string::npos) << "only relative links";
      EXPECT_NE(link.rfind("//", 0), 0u);
      const std::string target = link.substr(0, link.find('#'));
      if (target.empty()) continue;  // an anchor on the same page
      EXPECT_TRUE(fs::is_regular_file(kHelp + target));
      if (page == "index.html") linked_from_index.insert(target);
    }
  }
  for (const std::string& page : pages) {
    if (page != "index.html") {
      EXPECT_TRUE(linked_from_index.count(page)) << page;
    }
  }
}

// The pages name the version as @PROJECT_VERSION@; the copies carry the
// project's version in its place.
TEST(Help, BuildPutsTheCurrentPagesIntoTheProgramFolder) {
  int versions = 0;
  for (const fs::path& file : HelpFiles()) {
    SCOPED_TRACE(file.filename().string());
    const std::string copy = std::string(QS_PROGRAM_DIR) + "help/" + file.filename().string();
    ASSERT_TRUE(fs::is_regular_file(copy));
    std::string expected = ReadFile(file.string());
    const std::string mark = "@PROJECT_VERSION@";
    for (std::size_t at; (at = expected.find(mark)) != std::string::npos; ++versions)
      expected.replace(at, mark.size(), QS_PROJECT_VERSION);
    EXPECT_EQ(ReadFile(copy), expected);
  }
  EXPECT_GT(versions, 0) << "the pages' footers name the version";
}

}  // namespace
