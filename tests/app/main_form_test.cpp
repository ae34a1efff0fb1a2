// The main window's start (command-line and saved files, the last used
// preset, the settings save), the information panel, and errors that escape
// a handler.
#include "app/main_form.h"

#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>

#include "app/file_list_view.h"
#include "app_test_support.h"
#include "filters/file.h"
#include "support/media_fixtures.h"

namespace qs {
namespace {

using test::WaitUntil;
using test::WindowFixture;
using test::WriteSettings;

TEST(MainFormStart, CommandLineFilesComeFirstAndNoneTwice) {
  WindowFixture w;
  const std::string a = w.dir.Write("a.avi", "x"), b = w.dir.Write("b.avi", "x"),
                    c = w.dir.Write("c.avi", "x"), d = w.dir.Write("d.avi", "x");
  WriteSettings(w.settings_path(), {}, {b, d, c}, DefaultSettingsOptions());
  w.Open({a, b, c});
  EXPECT_EQ(w.Sources(), (std::vector<std::string>{a, b, c, d}));
  EXPECT_EQ(w.form->windowTitle(), "Qova Strandel 2.32");
}

TEST(MainFormStart, TheLastUsedPresetBecomesCurrentWhenItStillExists) {
  struct Case {
    std::optional<std::string> last_used;
    int selected_row;  // in the box, sorted by name
    std::string current;
  };
  const Case cases[] = {
      {"Beta", 1, "Beta"},
      // A name that is gone: no selection, the placeholder stays current,
      // and the rest of the first show still happens.
      {"Gone", -1, ""},
      {std::nullopt, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.last_used.value_or("(none)"));
    WindowFixture w;
    SettingsOptions options = DefaultSettingsOptions();
    options.preset = c.last_used;
    options.same_folder = false;
    options.output_dir = w.dir.File("out");
    WriteSettings(w.settings_path(), {"gamma", "Beta", "alpha"}, {}, options);
    MainFormServices services = w.Services();
    services.save_interval_ms = 50;
    TMainForm& form = w.OpenWith(services);

    QComboBox* box = form.cbJobConvPresets();
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), "alpha");
    EXPECT_EQ(box->itemText(1), "Beta");
    EXPECT_EQ(box->itemText(2), "gamma");
    EXPECT_EQ(box->currentIndex(), c.selected_row);
    EXPECT_EQ(form.current_preset()->name, c.current);
    if (c.current.empty()) {
      EXPECT_EQ(FindPresetByName(form.presets(), ""), nullptr);  // not a listed preset
    }
    EXPECT_TRUE(form.edOutputDir()->isEnabled());  // "Same as input" is off

    // The periodic save runs: the file is rewritten with the box's choice.
    std::remove(w.settings_path().c_str());
    ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(w.settings_path()); }, 5000));
    Settings saved;
    ASSERT_TRUE(LoadSettings(w.settings_path(), saved));
    EXPECT_EQ(saved.options.preset,
              c.selected_row < 0 ? std::nullopt : std::optional<std::string>(c.current));
    EXPECT_EQ(saved.options.output_dir, w.dir.File("out"));
    EXPECT_FALSE(saved.options.same_folder);
  }
}

// A stop during the splash with files handed over: the window is made but
// never shown, and its save keeps the last used preset and adds the files.
TEST(MainFormStart, AWindowEndedBeforeItsFirstShowKeepsTheLastUsedPreset) {
  WindowFixture w;
  SettingsOptions options = DefaultSettingsOptions();
  options.preset = "Beta";
  WriteSettings(w.settings_path(), {"alpha", "Beta"}, {}, options);
  const std::string handed = w.dir.Write("handed.avi", "x");
  {
    TMainForm form(w.Services(), {});
    form.AddHandedOverFiles({handed});
  }
  Settings saved;
  ASSERT_TRUE(LoadSettings(w.settings_path(), saved));
  EXPECT_EQ(saved.options.preset, std::optional<std::string>("Beta"));
  ASSERT_EQ(saved.files.size(), 1u);
  EXPECT_EQ(saved.files[0].path, handed);
}

// A handed-over path (from a second start or the command line) holding a
// NUL byte names no file: it is refused with a word in the status bar, not
// listed cut short nor written into the settings; the others are added.
TEST(MainFormStart, HandedOverPathsWithANulByteAreRefused) {
  WindowFixture w;
  WriteSettings(w.settings_path(), {"alpha"}, {}, DefaultSettingsOptions());
  const std::string first = w.dir.Write("first.avi", "x");
  const std::string good = w.dir.Write("good.avi", "x");
  const std::string cut_short = w.dir.Write("a", "x");  // what the NUL would cut it to
  const std::string with_nul = cut_short + std::string(1, '\0') + "b.avi";
  {
    TMainForm form(w.Services(), {first, with_nul});
    EXPECT_EQ(form.lbStatusHint()->text().toStdString(),
              std::string(kNulPathRefused) + cut_short + "\\0b.avi");
    form.AddHandedOverFiles({with_nul, good, with_nul + "2"});
    EXPECT_EQ(form.lbStatusHint()->text().toStdString(),
              std::string(kNulPathRefused) + cut_short + "\\0b.avi (and 1 more)");
  }
  const std::string text = test::ReadFile(w.settings_path());
  EXPECT_EQ(text.find('\0'), std::string::npos);
  Settings saved;
  ASSERT_TRUE(LoadSettings(w.settings_path(), saved));
  ASSERT_EQ(saved.files.size(), 2u);
  EXPECT_EQ(saved.files[0].path, first);
  EXPECT_EQ(saved.files[1].path, good);
}

// A settings file that could not be read whole outlives the window: neither
// the periodic save nor the one at the end writes over it, and the window
// says why. A Load from List too large for the settings file is refused.
TEST(MainFormStart, ASettingsFileThatCannotBeReadIsKept) {
  WindowFixture w;
  WriteSettings(w.settings_path(), {"alpha", "beta"}, {w.dir.File("a.avi")},
                DefaultSettingsOptions());
  const std::string whole = test::ReadFile(w.settings_path());
  const std::string cut = whole.substr(0, whole.find("<ConvFiles>") + 20);
  w.dir.Write("settings.xml", cut);
  MainFormServices services = w.Services();
  services.save_interval_ms = 50;
  {
    TMainForm& form = w.OpenWith(services);
    ASSERT_TRUE(WaitUntil([&] { return form.findChild<QMessageBox*>("msgSettingsKept"); }, 5000));
    auto* box = form.findChild<QMessageBox*>("msgSettingsKept");
    EXPECT_NE(box->informativeText().toStdString().find("settings.xml is damaged"),
              std::string::npos)
        << box->informativeText().toStdString();
    EXPECT_EQ(form.presets().size(), 2u);  // works on with what was read
    EXPECT_FALSE(form.SaveSettingsNow());
    QTest::qWait(200);  // a few periods of the save timer

    std::string big;
    for (int i = 0; i < 33; ++i) big += "/" + std::to_string(i) + std::string(1 << 20, 'a') + "\n";
    w.dialogs->open_list = QString::fromStdString(w.dir.Write("big.txt", big));
    form.LoadListClick();
    auto* refused = form.findChild<QMessageBox*>("msgListTooLarge");
    ASSERT_NE(refused, nullptr);
    EXPECT_NE(refused->informativeText().toStdString().find("a start reads"), std::string::npos);
    EXPECT_EQ(form.file_list().size(), 0u);
    w.form.reset();
  }
  EXPECT_EQ(test::ReadFile(w.settings_path()), cut);
}

TEST(MainFormStart, ChoosingAPresetMakesItCurrent) {
  WindowFixture w;
  WriteSettings(w.settings_path(), {"one", "two"}, {}, DefaultSettingsOptions());
  TMainForm& form = w.Open();
  QComboBox* box = form.cbJobConvPresets();
  box->setFocus();
  QTest::keyClicks(box, "t");  // typing selects the matching name
  EXPECT_EQ(box->currentText(), "two");
  EXPECT_EQ(form.current_preset()->name, "two");
}

// Selects the row as a click in the list would.
void ClickRow(TMainForm& form, int row) {
  form.lvConvFiles()->selectRow(row);
  form.lvConvFilesClick();
}

std::vector<std::string> TopLevelTexts(QTreeWidget* tree) {
  std::vector<std::string> texts;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) {
    texts.push_back(tree->topLevelItem(i)->text(0).toStdString());
  }
  return texts;
}

TEST(InformationPanel, ShowsTheSelectedEntryAndNothingToChangeForAMissingFile) {
  WindowFixture w;
  const std::string clip = w.dir.File("clip.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 0.4, 160, 120, "25", true));
  const std::string gone = w.dir.Write("gone.avi", "x");
  TMainForm& form = w.Open({clip, gone});
  ASSERT_TRUE(WaitUntil([&] { return !form.file_list().AnalysesPending(); }));
  std::filesystem::remove(gone);
  cl_File& file = *form.file_list().At(0).file;
  auto blur = std::make_unique<cl_Filter>();
  blur->kind = FilterKind::kBlur;
  blur->description = "Blur (Level=2)";
  AppendFilter(file, std::move(blur));

  // Nothing selected: nothing happens.
  form.lvConvFilesClick();
  EXPECT_EQ(form.tvFileInfo()->topLevelItemCount(), 0);

  ClickRow(form, 0);
  EXPECT_EQ(form.file_list().SelectedFile(), &file);
  EXPECT_EQ(TopLevelTexts(form.tvFileInfo()),
            (std::vector<std::string>{"File format: MPEG 4",
                                      "Video Information:", "Audio Information:"}));
  EXPECT_TRUE(form.tvFileInfo()->topLevelItem(0)->isSelected());
  EXPECT_TRUE(form.tvFileInfo()->topLevelItem(1)->isExpanded());
  ASSERT_EQ(form.lbFilters()->count(), 1);
  EXPECT_EQ(form.lbFilters()->item(0)->text(), "Blur (Level=2)");

  // A file that vanished: an empty tree and its own modifications (none);
  // no file is selected, so nothing can land on the one shown before.
  ClickRow(form, 1);
  EXPECT_EQ(form.tvFileInfo()->topLevelItemCount(), 0);
  EXPECT_EQ(form.lbFilters()->count(), 0);
  EXPECT_EQ(form.file_list().SelectedFile(), nullptr);

  // The keyboard moves the panel along.
  form.lvConvFiles()->setFocus();
  QTest::keyClick(form.lvConvFiles(), Qt::Key_Up);
  EXPECT_EQ(form.tvFileInfo()->topLevelItemCount(), 3);
}

TEST(InformationPanel, RemovingTheOnlyEntryClearsItRemovingAnotherKeepsIt) {
  WindowFixture w;
  const std::string a = w.dir.Write("a.avi", "x"), b = w.dir.Write("b.avi", "x");
  TMainForm& form = w.Open({a, b});
  ClickRow(form, 0);
  ASSERT_GT(form.tvFileInfo()->topLevelItemCount(), 0);
  form.lvConvFiles()->selectRow(1);
  form.RemoveClick();
  EXPECT_EQ(w.Sources(), std::vector<std::string>{a});
  EXPECT_GT(form.tvFileInfo()->topLevelItemCount(), 0);
  // Delete pressed in the list removes the selection.
  form.lvConvFiles()->selectRow(0);
  form.lvConvFiles()->setFocus();
  QTest::keyClick(form.lvConvFiles(), Qt::Key_Delete);
  EXPECT_TRUE(w.Sources().empty());
  EXPECT_EQ(form.tvFileInfo()->topLevelItemCount(), 0);
}

TEST(Application, AnErrorThatEscapesAHandlerIsSwallowed) {
  test::App();
  struct Throwing : QObject {
    bool event(QEvent*) override { throw std::runtime_error("escaped"); }
  } object;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&object, &event));
}

}  // namespace
}  // namespace qs
