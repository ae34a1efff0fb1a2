// The modification commands, their dialogs and the Edit window's viewer.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QtTest>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>

#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "app/filters/edit_window.h"
#include "app/filters/filter_dialog.h"
#include "app/filters/frame_viewer.h"
#include "app/filters/logo_preview.h"
#include "app/filters/logo_window.h"
#include "app/filters/modification_commands.h"
#include "app/path_text.h"
#include "app_test_support.h"
#include "filters/file.h"
#include "mediainfo/frame_reader.h"
#include "support/entry_status_print.h"
#include "support/media_fixtures.h"

namespace qs {
namespace {

using test::WaitUntil;
using test::WindowFixture;

// Starts the queue and waits until it has ended with the one entry complete.
void ConvertTheEntry(TMainForm& form) {
  // Waiting for the button to turn to Stop first makes sure the queue has begun, so the idle wait
  // below cannot pass before any conversion ran.
  form.btStart()->click();
  ASSERT_TRUE(WaitUntil([&] { return form.start_stop_command() == QueueCommand::kStop; }));
  // A real conversion runs, hence the two-minute limit.
  ASSERT_TRUE(WaitUntil([&] { return test::QueueIdle(form); }, 120000));
  // Failures here are fatal only inside this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop there too.
  ASSERT_EQ(form.file_list().At(0).status, EntryState::kComplete);
}

// The real windows, loaded and read as their OK and Cancel do, without a
// modal loop: `set` plays the user's part before the answer.
class ScriptedDialogs : public ModificationDialogs {
 public:
  // Runs after Load and before Result, changing controls as a user would; the default leaves the
  // loaded values untouched.
  std::function<void(QDialog&)> set = [](QDialog&) {};
  // When false, the window is still loaded, scripted and read, but Edit answers nullopt as Cancel
  // would.
  bool accept = true;
  // The answer to the next subtitle request; nullopt acts as a cancelled file dialog.
  std::optional<std::string> subtitle;
  // Counts subtitle requests and keeps the folder each one was given, in order.
  int subtitle_asked = 0;
  std::vector<QString> subtitle_folders;
  std::vector<cl_Filter> shown;  // what each window was handed

  std::optional<cl_Filter> Edit(QWidget*, const cl_Filter& filter,
                                const EditSource& source) override {
    // Copies the filter as handed in, so checks can read fields such as is_new of a re-opened
    // filter.
    shown.push_back(filter);
    // One window per kind is kept in `windows` and reused on later calls; operator[] makes the
    // empty slot on first use.
    auto& window = windows[filter.kind];
    std::optional<cl_Filter> result;
    // Edit and Logo windows also take the source (file and frame count); the other kinds load the
    // filter alone.
    if (filter.kind == FilterKind::kEdit) {
      if (!window) window = std::make_unique<EditWindow>();
      // The kEdit slot is only ever filled with an EditWindow, made just above.
      auto& edit = static_cast<EditWindow&>(*window);
      edit.Load(filter, source);
      set(edit);
      // Result is read before the answer is checked, as the window's OK would read it.
      result = edit.Result();
    } else if (filter.kind == FilterKind::kLogo) {
      if (!window) window = std::make_unique<LogoWindow>();
      auto& logo = static_cast<LogoWindow&>(*window);
      logo.Load(filter, source);
      set(logo);
      result = logo.Result();
    } else {
      // Every other kind uses the FilterDialog class, built for its kind.
      if (!window) window = std::make_unique<FilterDialog>(filter.kind);
      auto& dialog = static_cast<FilterDialog&>(*window);
      dialog.Load(filter);
      set(dialog);
      result = dialog.Result();
    }
    // Cancel drops the result even though the window was changed.
    if (!accept) return std::nullopt;
    return result;
  }
  std::optional<std::string> ChooseSubtitle(QWidget*, const QString& folder) override {
    ++subtitle_asked;
    // Returns the scripted answer without showing any dialog.
    subtitle_folders.push_back(folder);
    return subtitle;
  }

  // Keyed by kind and living as long as this object, so a reused window starts from whatever its
  // last Load and script left.
  std::map<FilterKind, std::unique_ptr<QDialog>> windows;
};

template <typename T>
T* Child(QDialog& dialog, const char* name) {
  // A missing child is reported with its name as a non-fatal failure, and null is returned.
  T* child = dialog.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

std::vector<std::string> Shown(const TMainForm& form) {
  // Reads the list's texts top to bottom, to compare with FilterDescriptions of the file.
  std::vector<std::string> texts;
  for (int row = 0; row < form.lbFilters()->count(); ++row)
    texts.push_back(form.lbFilters()->item(row)->text().toStdString());
  return texts;
}

struct ModificationFixture : WindowFixture {
  ModificationFixture() {
    clip = dir.File("clip.mp4");
    // 0.4 s at 25 fps, 160 x 120, so ten frames.
    EXPECT_TRUE(test::MakeClip(clip, 0.4, 160, 120, "25", false));
    MainFormServices services = Services();
    // The form's modification commands reach ScriptedDialogs instead of modal windows.
    services.modification_dialogs = scripted;
    TMainForm& window = OpenWith(std::move(services), {clip});
    // Waits for the analysis so the entry's file and frame count are known before any dialog uses
    // them.
    EXPECT_TRUE(WaitUntil([&] { return !window.file_list().AnalysesPending(); }));
  }
  TMainForm& Form() { return *form; }
  // The file object of the first and only entry.
  cl_File& File() { return *form->file_list().At(0).file; }
  // Clicks the entry: it becomes the selected file and its list is rebuilt.
  void Select() {
    // Clearing and running events first makes the selection of row 0 a real change even when it
    // was already selected.
    form->lvConvFiles()->clearSelection();
    QCoreApplication::processEvents();
    form->lvConvFiles()->selectRow(0);
    // Calls the click handler directly, as a mouse click on the entry would.
    form->lvConvFilesClick();
    // The modification list must mirror the file's filters in order.
    ASSERT_EQ(Shown(*form), FilterDescriptions(File()));
  }
  void SelectEntry(int row) {
    // Sets both the current row and the selection, so the entry is marked whichever of the two the
    // commands read.
    form->lbFilters()->setCurrentRow(row);
    form->lbFilters()->item(row)->setSelected(true);
  }
  void Add(FilterKind kind, std::function<void(QDialog&)> set, bool accept = true) {
    // The script and answer stay in force for later calls until changed.
    scripted->set = std::move(set);
    scripted->accept = accept;
    form->modifications().Add(kind);
  }
  void Reopen(int row, std::function<void(QDialog&)> set, bool accept = true) {
    SelectEntry(row);
    scripted->set = std::move(set);
    scripted->accept = accept;
    // Re-opens the entry just selected by SelectEntry.
    form->modifications().OpenSelected();
  }

  std::string clip;
  // Shared with the services handed to the form, so the checks and the form see the same object.
  std::shared_ptr<ScriptedDialogs> scripted = std::make_shared<ScriptedDialogs>();
};

TEST(FilterDialogs, NewFiltersGetTheDialogDefaultsAndTheirText) {
  ModificationFixture w;
  w.Select();
  std::vector<std::string> expected;
  // Walks every kind that has a dialog; the empty script returns the dialog's loaded values
  // unchanged.
  for (const FilterKindInfo& info : FilterKinds()) {
    if (!HasFilterDialog(info.kind)) continue;
    SCOPED_TRACE(std::string(info.name));
    w.Add(info.kind, [](QDialog&) {});
    cl_Filter wanted = *MakeFilterWithDialogDefaults(info.kind);
    cl_Filter& made = *w.File().filters.back();
    // A filter added without changes equals one made with the dialog defaults.
    EXPECT_EQ(made, wanted);
    expected.push_back(wanted.description);
    // Each window's title is the caption listed for its kind.
    EXPECT_EQ(w.scripted->windows.at(info.kind)->windowTitle().toStdString(), info.dialog_caption);
  }
  // Fourteen kinds have a dialog.
  EXPECT_EQ(expected.size(), 14u);
  // The list shows the texts in the order the filters were added.
  EXPECT_EQ(Shown(w.Form()), expected);
  EXPECT_EQ(FilterDescriptions(w.File()), expected);
}

// Each case: values set in the dialog of a new filter, the entry's text and
// the stored values; then the same dialog re-opened from the list shows them
// and a change updates the entry in place.
struct DialogCase {
  FilterKind kind;
  // Runs in the new filter's dialog; `text` is the entry it must produce and `check` tests the
  // stored fields.
  std::function<void(QDialog&)> set;
  std::string text;
  std::function<void(const cl_Filter&)> check;
  // Runs in the dialog re-opened from the list to test what it loaded; `change` then edits it and
  // `changed_text` is the entry afterwards.
  std::function<void(QDialog&)> shows_stored;
  std::function<void(QDialog&)> change;
  std::string changed_text;
};

std::vector<DialogCase> DialogCases() {
  return {
      {FilterKind::kSharpen,
       [](QDialog& d) {
         // Threshold 40 and strength 7; the strength label follows its slider at once.
         Child<QSlider>(d, "tbThreshold")->setValue(40);
         Child<QSlider>(d, "tbStrength")->setValue(7);
         EXPECT_EQ(Child<QLabel>(d, "lbStrength")->text(), "7");
       },
       "Sharpen (Threshold=40, Strength=7)",
       [](const cl_Filter& f) {
         EXPECT_EQ(f.threshold, 40);
         EXPECT_EQ(f.strength, 7);
       },
       [](QDialog& d) {
         EXPECT_EQ(Child<QSlider>(d, "tbThreshold")->value(), 40);
         // The threshold label is filled from the stored value on load, not only when the slider
         // moves.
         EXPECT_EQ(Child<QLabel>(d, "lbThreshold")->text(), "40");
         EXPECT_EQ(Child<QLabel>(d, "lbStrength")->text(), "7");
       },
       [](QDialog& d) { Child<QSlider>(d, "tbStrength")->setValue(300); },  // clamps to 255
       "Sharpen (Threshold=40, Strength=255)"},
      {FilterKind::kPadding,
       [](QDialog& d) {
         // Only top and right are set; sides at zero are left out of the text, and once bottom is
         // set it is listed between top and right.
         Child<QSpinBox>(d, "edPadTop")->setValue(16);
         Child<QSpinBox>(d, "edPadRight")->setValue(8);
       },
       "Padding (Top: 16, Right: 8)",
       [](const cl_Filter& f) {
         EXPECT_EQ(f.top, 16);
         EXPECT_EQ(f.right, 8);
         EXPECT_EQ(f.bottom, 0);
       },
       [](QDialog& d) {
         EXPECT_EQ(Child<QSpinBox>(d, "edPadTop")->value(), 16);
         // The padding boxes step by 4.
         EXPECT_EQ(Child<QSpinBox>(d, "edPadTop")->singleStep(), 4);
       },
       [](QDialog& d) { Child<QSpinBox>(d, "edPadBottom")->setValue(4); },
       "Padding (Top: 16, Bottom: 4, Right: 8)"},
      {FilterKind::kRotate, [](QDialog& d) { Child<QRadioButton>(d, "cb270")->setChecked(true); },
       "Rotate (270)", [](const cl_Filter& f) { EXPECT_EQ(f.angle, 270); },
       [](QDialog& d) { EXPECT_TRUE(Child<QRadioButton>(d, "cb270")->isChecked()); },
       [](QDialog& d) { Child<QRadioButton>(d, "cb180")->setChecked(true); }, "Rotate (180)"},
      {FilterKind::kFlip, [](QDialog&) {}, "Flip (None)",
       [](const cl_Filter& f) { EXPECT_FALSE(f.vertical || f.horizontal); },
       [](QDialog& d) { EXPECT_FALSE(Child<QCheckBox>(d, "cbFlipVertical")->isChecked()); },
       [](QDialog& d) { Child<QCheckBox>(d, "cbFlipHorizontal")->setChecked(true); },
       "Flip (Horizontal)"},
      {FilterKind::kFadeInOut,
       [](QDialog& d) {
         // Both fades off and the fade-out length 40; the fade-in length keeps its default 25, and
         // the text names no values, so it is the same after the change.
         Child<QCheckBox>(d, "cbFadeIn")->setChecked(false);
         Child<QCheckBox>(d, "cbFadeOut")->setChecked(false);
         Child<QSpinBox>(d, "edFadeout")->setValue(40);
       },
       "FadeIn/FadeOut",
       [](const cl_Filter& f) {
         EXPECT_FALSE(f.fade_in || f.fade_out);
         EXPECT_EQ(f.fade_in_frames, 25);
         EXPECT_EQ(f.fade_out_frames, 40);
       },
       [](QDialog& d) {
         EXPECT_FALSE(Child<QCheckBox>(d, "cbFadeIn")->isChecked());
         EXPECT_EQ(Child<QSpinBox>(d, "edFadeout")->value(), 40);
       },
       [](QDialog& d) { Child<QCheckBox>(d, "cbFadeIn")->setChecked(true); }, "FadeIn/FadeOut"},
  };
}

TEST(FilterDialogs, ValuesSetReachTheFilterAndReopenShowsThem) {
  // Each case gets its own fixture, so no filter or reused window carries over.
  for (const DialogCase& c : DialogCases()) {
    SCOPED_TRACE(c.text);
    ModificationFixture w;
    w.Select();
    w.Add(c.kind, c.set);
    ASSERT_EQ(Shown(w.Form()), std::vector<std::string>{c.text});
    // The stored values match what the script set.
    c.check(*w.File().filters.at(0));
    // Re-opened and cancelled: the window shows the stored values, and neither the entry nor the
    // filter changes.
    w.Reopen(0, c.shows_stored, false);  // Cancel changes nothing
    // A filter re-opened from the list is handed over with is_new 0.
    EXPECT_EQ(w.scripted->shown.back().is_new, 0);
    EXPECT_EQ(Shown(w.Form()), std::vector<std::string>{c.text});
    c.check(*w.File().filters.at(0));
    // An accepted change rewrites the same entry and filter; no second filter is added.
    w.Reopen(0, c.change);
    EXPECT_EQ(Shown(w.Form()), std::vector<std::string>{c.changed_text});
    EXPECT_EQ(w.File().filters.at(0)->description, c.changed_text);
    EXPECT_EQ(w.File().filters.size(), 1u);
  }
}

TEST(FilterDialogs, ANewFilterStartsFromTheDefaultsAndCancelAddsNothing) {
  ModificationFixture w;
  w.Select();
  w.Add(FilterKind::kDenoise, [](QDialog& d) { Child<QSlider>(d, "tbDenoise")->setValue(70); });
  // The second Denoise reuses the window left at 70, yet it shows the default 20, so a new filter
  // loads the defaults rather than the window's last values; it is then cancelled.
  w.Add(
      FilterKind::kDenoise,
      [](QDialog& d) { EXPECT_EQ(Child<QLabel>(d, "lbDenoise")->text(), "20"); }, false);
  EXPECT_EQ(Shown(w.Form()), std::vector<std::string>{"Denoise (Level=70)"});
  EXPECT_EQ(w.File().filters.size(), 1u);
}

TEST(ModificationList, ReorderRemoveClearAndEqualTexts) {
  ModificationFixture w;
  // No file clicked yet: the commands do nothing.
  w.Add(FilterKind::kBlur, [](QDialog&) {});
  // No file has been clicked, so Add never reaches the dialogs.
  EXPECT_TRUE(w.scripted->shown.empty());

  w.Select();
  // Makes a script that sets the blur level.
  auto blur = [](int level) {
    return [level](QDialog& d) { Child<QSlider>(d, "tbBlur")->setValue(level); };
  };
  w.Add(FilterKind::kBlur, blur(2));
  // Two entries with the same text, Blur (Level=2).
  w.Add(FilterKind::kBlur, blur(2));
  w.Add(FilterKind::kGreyscale, [](QDialog&) {});
  // Re-opening the second of two equal entries changes and relabels that one.
  w.Reopen(1, blur(5));
  // Re-opening row 1 changed the second filter, not the first one with equal text.
  EXPECT_EQ(w.File().filters[0]->level, 2);
  EXPECT_EQ(w.File().filters[1]->level, 5);
  EXPECT_EQ(Shown(w.Form()),
            (std::vector<std::string>{"Blur (Level=2)", "Blur (Level=5)", "Greyscale"}));
  // Re-selecting rebuilds the list from the filters and gives the same texts.
  w.Select();  // rebuilt from the filters
  EXPECT_EQ(Shown(w.Form()),
            (std::vector<std::string>{"Blur (Level=2)", "Blur (Level=5)", "Greyscale"}));

  ModificationCommands& commands = w.Form().modifications();
  w.SelectEntry(0);
  // MoveUp on the first entry and MoveDown on the last leave the order as it is.
  commands.MoveUp();  // first: nothing
  w.SelectEntry(2);
  commands.MoveDown();  // last: nothing
  // From row 2, Greyscale swaps with Blur (Level=5), giving Blur 2, Greyscale, Blur 5.
  commands.MoveUp();
  EXPECT_EQ(Shown(w.Form()),
            (std::vector<std::string>{"Blur (Level=2)", "Greyscale", "Blur (Level=5)"}));
  EXPECT_EQ(FilterDescriptions(w.File()), Shown(w.Form()));
  EXPECT_EQ(w.Form().lbFilters()->currentRow(), 1);  // the moved entry stays selected
  // The first MoveDown takes Greyscale back to row 2; the second finds it last and does nothing.
  commands.MoveDown();
  commands.MoveDown();
  EXPECT_EQ(Shown(w.Form()),
            (std::vector<std::string>{"Blur (Level=2)", "Blur (Level=5)", "Greyscale"}));

  w.SelectEntry(0);
  // Removes Blur (Level=2) from both the list and the file.
  commands.Remove();
  EXPECT_EQ(Shown(w.Form()), (std::vector<std::string>{"Blur (Level=5)", "Greyscale"}));
  EXPECT_EQ(FilterDescriptions(w.File()), Shown(w.Form()));
  w.Form().lbFilters()->clearSelection();
  commands.Remove();  // nothing selected: nothing
  EXPECT_EQ(w.File().filters.size(), 2u);
  // Clear empties both, with no entry selected.
  commands.Clear();
  EXPECT_EQ(w.Form().lbFilters()->count(), 0);
  EXPECT_TRUE(w.File().filters.empty());
}

TEST(ModificationList, SubtitlesAreChosenAddedAndReplaced) {
  ModificationFixture w;
  w.Select();
  // subtitle is still nullopt, so the choice is cancelled and nothing is added.
  w.Form().modifications().Add(FilterKind::kSubtitle);  // cancelled
  EXPECT_EQ(w.Form().lbFilters()->count(), 0);
  w.scripted->subtitle = "/films/my subs.srt";
  w.Form().modifications().Add(FilterKind::kSubtitle);
  EXPECT_EQ(Shown(w.Form()), std::vector<std::string>{"Subtitle: /films/my subs.srt"});
  EXPECT_EQ(w.File().filters.at(0)->subtitle_file, "/films/my subs.srt");
  w.scripted->subtitle = "/films/other.ass";
  // Re-opened by a double click on the entry.
  QListWidget* list = w.Form().lbFilters();
  // A click selects the entry first; the double click then re-opens it, which asks for a file
  // again.
  const QPoint centre = list->visualItemRect(list->item(0)).center();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, centre);
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(Shown(w.Form()), std::vector<std::string>{"Subtitle: /films/other.ass"});
  ASSERT_EQ(w.File().filters.size(), 1u);
  EXPECT_EQ(w.File().filters[0]->subtitle_file, "/films/other.ass");
  // Three requests: the cancelled one, the first add and the re-open; all three open in the folder
  // of the video.
  EXPECT_EQ(w.scripted->subtitle_asked, 3);
  // The dialog opens beside the video each time.
  EXPECT_EQ(w.scripted->subtitle_folders,
            std::vector<QString>(3, QString::fromStdString(w.dir.path())));
}

bool AllEnabled(const TMainForm& form, bool enabled) {
  // Gathers the per-kind Add actions, the clear action and every action of the list's context
  // menu.
  std::vector<QAction*> actions = form.filter_commands().by_kind;
  actions.push_back(form.filter_commands().clear);
  for (QAction* action : form.modifications().list_menu()->actions()) actions.push_back(action);
  bool all = true;
  for (QAction* action : actions) {
    // A hidden action counts as disabled whatever it was set to.
    if (!action || !action->isVisible() || action->isEnabled() == enabled) continue;
    // Null actions are skipped too; each mismatch is reported by its text, so one call can report
    // several.
    ADD_FAILURE() << action->text().toStdString() << " is " << (enabled ? "off" : "on");
    all = false;
  }
  return all;
}

TEST(ModificationList, CommandsActOnTheEntryOnShowAndAreOffWithAHintWithoutOne) {
  ModificationFixture w;
  TMainForm& form = w.Form();
  // Nothing clicked yet.
  EXPECT_TRUE(AllEnabled(form, false));
  // Before any click the commands are off and the hint asks for a file.
  EXPECT_EQ(form.lbStatusHint()->text(), kClickAFileHint);

  w.Select();
  EXPECT_TRUE(AllEnabled(form, true));
  EXPECT_EQ(form.lbStatusHint()->text(), "");
  w.Add(FilterKind::kGreyscale, [](QDialog&) {});
  ASSERT_EQ(w.File().filters.size(), 1u);

  // An entry whose file is gone: its own (empty) list on show, nothing to change.
  form.AddHandedOverFiles({w.dir.File("gone.mp4")});
  // gone.mp4 was never written, so the analysis finds it missing.
  ASSERT_TRUE(WaitUntil([&] { return !form.file_list().AnalysesPending(); }));
  form.lvConvFiles()->clearSelection();
  form.lvConvFiles()->selectRow(1);
  // The missing entry shows its own, empty, list and the hint names the missing file.
  form.lvConvFilesClick();
  EXPECT_EQ(form.lbFilters()->count(), 0);
  EXPECT_TRUE(AllEnabled(form, false));
  EXPECT_EQ(form.lbStatusHint()->text(), kMissingFileHint);
  // With the commands off, Add leaves the file shown before untouched.
  w.Add(FilterKind::kBlur, [](QDialog&) {});
  EXPECT_EQ(w.File().filters.size(), 1u);  // not on the file shown before

  // The entry on show removed.
  w.Select();
  EXPECT_TRUE(AllEnabled(form, true));
  // Row 0 is selected by Select, so RemoveClick removes the entry on show and the commands turn
  // off.
  form.RemoveClick();
  EXPECT_TRUE(AllEnabled(form, false));
  EXPECT_EQ(form.lbStatusHint()->text(), kClickAFileHint);
}

TEST(ModificationList, LongEntriesAreElidedInTheMiddleWithTheWholeTextAsTooltip) {
  ModificationFixture w;
  w.Select();
  // A path far wider than the list, so its text must be shortened.
  const std::string path = "/films/" + std::string(300, 'a') + "/subtitles of the holiday.srt";
  w.scripted->subtitle = path;
  w.Form().modifications().Add(FilterKind::kSubtitle);
  QListWidget* list = w.Form().lbFilters();
  ASSERT_EQ(list->count(), 1);
  // The tooltip holds the whole text.
  EXPECT_EQ(list->item(0)->toolTip().toStdString(), "Subtitle: " + path);
  EXPECT_EQ(list->textElideMode(), Qt::ElideMiddle);
  // Lets the list lay out before its item rectangle is measured.
  QCoreApplication::processEvents();
  // The elided item stays within the viewport.
  EXPECT_LE(list->visualItemRect(list->item(0)).right(), list->viewport()->width());
  // A re-opened entry's new text is its tooltip too.
  w.scripted->subtitle = "/films/short.srt";
  // Re-opening picks the new file, and the tooltip follows the new text.
  w.SelectEntry(0);
  w.Form().modifications().OpenSelected();
  EXPECT_EQ(list->item(0)->toolTip(), "Subtitle: /films/short.srt");
}

TEST(ModificationList, EditIsReopenedNotDuplicatedAndRemovedWithItsEntry) {
  ModificationFixture w;
  w.Select();
  // A new Edit filter with crop top 8.
  w.Add(FilterKind::kEdit, [](QDialog& d) { Child<QSpinBox>(d, "edCropTop")->setValue(8); });
  ASSERT_EQ(Shown(w.Form()), std::vector<std::string>{"Edit"});
  // The file keeps a direct pointer to its Edit filter.
  ASSERT_NE(w.File().edit, nullptr);
  EXPECT_EQ(w.File().edit->crop_top, 8);
  EXPECT_EQ(w.File().edit->end_frame, 10);  // a 0.4 s clip at 25 fps
  // A second Add of Edit re-opens the existing one: it shows the stored crop, arrives with is_new
  // 0, and the file still holds one filter.
  w.Add(FilterKind::kEdit, [](QDialog& d) {
    EXPECT_EQ(Child<QSpinBox>(d, "edCropTop")->value(), 8);
    Child<QSpinBox>(d, "edCropLeft")->setValue(4);
  });
  EXPECT_EQ(w.scripted->shown.back().is_new, 0);
  EXPECT_EQ(Shown(w.Form()), std::vector<std::string>{"Edit"});
  ASSERT_EQ(w.File().filters.size(), 1u);
  EXPECT_EQ(w.File().edit->crop_left, 4);

  w.SelectEntry(0);
  // Removing the entry clears the file's Edit pointer.
  w.Form().modifications().Remove();
  EXPECT_EQ(w.File().edit, nullptr);
  // Adding Edit again starts afresh: is_new 1, a frame step of 1 and no crop.
  w.Add(FilterKind::kEdit, [](QDialog&) {});
  EXPECT_EQ(w.scripted->shown.back().is_new, 1);
  EXPECT_EQ(w.scripted->shown.back().frame_step, 1);
  EXPECT_EQ(w.scripted->shown.back().crop_top, 0);
}

// The records of every entry's modifications, by source.
std::map<std::string, std::vector<cl_Filter>> Kept(TMainForm& form) {
  // Copies each filter by value, keyed by the entry's source, so the map can be compared after its
  // form is gone; entries without filters get no key.
  std::map<std::string, std::vector<cl_Filter>> kept;
  for (std::size_t row = 0; row < form.file_list().size(); ++row) {
    const FileListEntry& entry = form.file_list().At(row);
    for (const auto& filter : entry.file->filters) kept[entry.source].push_back(*filter);
  }
  return kept;
}

TEST(ModificationList, TrimCropAndLogosOfThreeFilesAreKeptAcrossARestart) {
  WindowFixture w;
  std::vector<std::string> clips;
  // The third name holds a single high byte, as in the PathText checks below.
  for (const char* name : {"one.mp4", "two.mp4", "caf\xe9.mp4"}) {
    clips.push_back(w.dir.File(name));
    ASSERT_TRUE(test::MakeClip(clips.back(), 0.4, 160, 120, "25", false));
  }
  // Settings with one preset and the three clips as the file list.
  test::WriteSettings(w.settings_path(), {"MPEG 4"}, clips, DefaultSettingsOptions());
  auto scripted = std::make_shared<ScriptedDialogs>();
  MainFormServices services = w.Services();
  services.modification_dialogs = scripted;
  TMainForm& form = w.OpenWith(services);
  ASSERT_TRUE(WaitUntil([&] { return !form.file_list().AnalysesPending(); }));
  for (int row = 0; row < 3; ++row) {
    form.lvConvFiles()->clearSelection();
    form.lvConvFiles()->selectRow(row);
    form.lvConvFilesClick();
    scripted->set = [row](QDialog& d) {
      auto& edit = static_cast<EditWindow&>(d);
      // With ten frames the step is 1, so position 2 + row becomes the begin frame: row 2 gives 4.
      edit.track_bar()->setValue(2 + row);
      edit.SetBegin();
      // Crop top 4, 8 and 12 tells the three files apart.
      Child<QSpinBox>(d, "edCropTop")->setValue(4 * (row + 1));
    };
    form.modifications().Add(FilterKind::kEdit);
    scripted->set = [row](QDialog& d) {
      Child<QLineEdit>(d, "edLogoText")->setText(QString("Logo %1").arg(row));
      Child<QSpinBox>(d, "edLogoLeft")->setValue(20 + row);
    };
    // Each file gets Edit first, then its Logo.
    form.modifications().Add(FilterKind::kLogo);
  }
  const auto before = Kept(form);
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before.at(clips[2]).at(0).begin_frame, 4);
  EXPECT_EQ(before.at(clips[2]).at(1).logo_text, "Logo 2");
  // Destroying the form ends the program, which writes the settings.
  w.form.reset();  // the program ends

  // settings.xml holds what its form holds, nothing more.
  Settings read;
  // Loading and saving again gives the same bytes, so the file holds nothing the settings do not
  // read back.
  ASSERT_TRUE(LoadSettings(w.settings_path(), read));
  ASSERT_TRUE(SaveSettings(w.dir.File("again.xml"), read));
  EXPECT_EQ(test::ReadFile(w.settings_path()), test::ReadFile(w.dir.File("again.xml")));
  // modifications.txt is written in the same folder.
  EXPECT_TRUE(std::filesystem::exists(w.dir.File("modifications.txt")));

  // The same services, so the same scripted dialogs and settings path.
  TMainForm& again = w.OpenWith(services);
  EXPECT_EQ(Kept(again), before);
  for (std::size_t row = 0; row < 3; ++row) {
    const cl_File& file = *again.file_list().At(row).file;
    ASSERT_NE(file.edit, nullptr);
    // After loading, the file's Edit pointer is its first filter.
    EXPECT_EQ(file.edit, file.filters.at(0).get());
  }
  // Shown as they were.
  again.lvConvFiles()->selectRow(1);
  again.lvConvFilesClick();
  // Row 1 shows its Edit and its logo, whose text carries the row number.
  EXPECT_EQ(Shown(again), (std::vector<std::string>{"Edit", "Logo (Text: Logo 1)"}));

  // A file taken off the list takes its modifications with it.
  again.RemoveClick();
  w.form.reset();
  // Row 1 was still selected, so RemoveClick took clips[1] off; handed back on the command line it
  // is listed without its old modifications, and the other two keep theirs.
  TMainForm& third = w.OpenWith(services, {clips[1]});
  auto after = Kept(third);
  EXPECT_EQ(after.count(clips[1]), 0u);
  EXPECT_EQ(after.size(), 2u);
}

TEST(MainWindow, ItsSizeAndPlaceAreKeptAcrossARestart) {
  WindowFixture w;
  TMainForm& form = w.Open();
  const QSize first = form.size();
  // Grows the window so the kept size differs from the first one.
  form.resize(first + QSize(37, 23));
  // Lets the resize take effect before the size is read.
  QCoreApplication::processEvents();
  const QSize kept = form.size();
  // If the size had not changed, the restart check below would prove nothing.
  ASSERT_NE(kept, first);
  w.form.reset();
  TMainForm& again = w.Open();
  EXPECT_EQ(again.size(), kept);
}

TEST(EditWindow, StepMaximumAndSelectionFollowTheFrameCount) {
  test::App();
  struct Case {
    std::int64_t frames;
    std::int32_t step;
    int maximum;
  };
  // Up to 30000 frames the step is 1; above that the maximum is the frame count divided by the
  // step, truncated, as 45005 / 10 gives 4500.
  for (const Case& c :
       {Case{25000, 1, 25000}, Case{30000, 1, 30000}, Case{30001, 10, 3000}, Case{45005, 10, 4500},
        Case{300001, 100, 3000}, Case{3000001, 1000, 3000}}) {
    SCOPED_TRACE(c.frames);
    EditWindow window;
    cl_Filter edit = *MakeFilter(FilterKind::kEdit);
    edit.frame_step = 1;
    edit.is_new = 1;
    window.Load(edit, {"", c.frames});
    EXPECT_EQ(window.frame_step(), c.step);
    EXPECT_EQ(window.track_bar()->maximum(), c.maximum);
    EXPECT_EQ(window.selection_end(), c.maximum);
    // The end frame is the maximum times the step: 45005 frames give 4500 x 10 = 45000, five short
    // of the count.
    EXPECT_EQ(window.Result().end_frame, static_cast<std::int64_t>(c.maximum) * c.step);
    EXPECT_TRUE(window.Problem().isEmpty());
  }

  // Re-opened: the stored step, the selection in positions.
  EditWindow window;
  cl_Filter edit = *MakeFilter(FilterKind::kEdit);
  edit.frame_step = 10;
  edit.begin_frame = 1230;
  edit.end_frame = 45000;
  // The stored step 10 is kept although 25000 frames alone would give step 1; begin 1230 and end
  // 45000 become positions 123 and 4500.
  window.Load(edit, {"", 25000});  // the stored step wins over the count's
  EXPECT_EQ(window.frame_step(), 10);
  EXPECT_EQ(window.selection_start(), 123);
  EXPECT_EQ(window.selection_end(), 4500);
  // The begin label shows frames, not positions.
  EXPECT_EQ(window.findChild<QLabel*>("lbBegin")->text(), "1230");

  // Position 2000 times step 10 gives end frame 20000; position 77 then gives begin 770.
  window.track_bar()->setValue(2000);
  window.SetEnd();
  window.track_bar()->setValue(77);
  window.SetBegin();
  EXPECT_EQ(window.findChild<QLabel*>("lbBegin")->text(), "770");
  EXPECT_EQ(window.Result().begin_frame, 770);
  EXPECT_EQ(window.Result().end_frame, 20000);
  // A begin after the end is refused.
  window.track_bar()->setValue(2001);
  // Position 2001 is frame 20010, past the end at 20000.
  window.SetBegin();
  EXPECT_FALSE(window.Problem().isEmpty());
}

TEST(EditWindow, TheViewerShowsExactlyTheFrameAndRefusesCropsLeavingNoPicture) {
  WindowFixture w;
  // A counter clip: every frame differs from its neighbours.
  const std::string clip = w.dir.File("count.mp4");
  // 96 x 64 at 25 fps for 6 s, so 150 frames; a key frame every 50 frames and B-frames mean most
  // positions are decoded from an earlier frame.
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25:duration=6", "-c:v",
                            "libx264", "-g", "50", "-bf", "2", clip}));
  // A separate reader gives the reference pixels for each frame.
  FrameReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(clip, error)) << error;
  const std::int64_t last = reader.FrameCount() - 1;
  ASSERT_EQ(last, 149);

  EditWindow window;
  cl_Filter edit = *MakeFilter(FilterKind::kEdit);
  edit.frame_step = 1;
  edit.is_new = 1;
  window.Load(edit, {clip, last + 1});
  FrameViewer& viewer = *window.viewer();
  std::map<std::int64_t, QImage> seen;
  // Jumps forward and back, ending at the first frame.
  for (std::int64_t frame : {std::int64_t{137}, std::int64_t{1}, last, std::int64_t{0}}) {
    window.track_bar()->setValue(static_cast<int>(frame));
    // Waits until the viewer reports that very frame, not just any picture.
    ASSERT_TRUE(WaitUntil([&] { return viewer.shown_frame() == frame; }, 20000)) << frame;
    RgbPicture expected;
    ASSERT_TRUE(reader.ReadFrame(frame, 0, 0, expected, error)) << error;
    const QImage& shown = viewer.picture();
    ASSERT_EQ(shown.size(), QSize(96, 64));
    // Compares only width x 3 bytes of each row, since the row lengths of the two pictures can
    // differ.
    for (int y = 0; y < expected.height; ++y)
      ASSERT_EQ(0, std::memcmp(shown.constScanLine(y), &expected.bytes[y * expected.stride],
                               static_cast<std::size_t>(expected.width) * 3))
          << "frame " << frame << " row " << y;
    seen[frame] = shown;
  }
  // Near and far frames differ, so the exact comparison above cannot pass with a wrong frame.
  EXPECT_NE(seen[0], seen[1]);
  EXPECT_NE(seen[137], seen[last]);

  // Cropping 32 of 64 rows from the top still leaves a picture.
  window.findChild<QSpinBox*>("edCropTop")->setValue(32);
  EXPECT_TRUE(window.Problem().isEmpty());
  // 32 more from the bottom leaves 64 - 32 - 32 = 0 rows, which the window refuses.
  window.findChild<QSpinBox*>("edCropBottom")->setValue(32);
  EXPECT_TRUE(window.Problem().contains("no picture"));

  // A file the libraries cannot open: no picture, the range still set.
  const std::string junk = w.dir.Write("junk.mp4", "not a film");
  // The spy is set up before Load, so the opened signal for this file is caught.
  QSignalSpy opened(&viewer, &FrameViewer::opened);
  window.Load(edit, {junk, 100});
  ASSERT_TRUE(WaitUntil([&] { return opened.count() == 1; }));
  // The signal's first argument is false for a file that could not be opened.
  EXPECT_FALSE(opened.at(0).at(0).toBool());
  EXPECT_FALSE(viewer.has_picture());
  // The range still works: with 100 frames the step is 1, so position 40 ends at frame 40.
  window.track_bar()->setValue(40);
  window.SetEnd();
  EXPECT_EQ(window.Result().end_frame, 40);
}

// The frame number a picture of a numbered clip shows.
int NumberShown(const QImage& picture) {
  // Passes the image's own row length, which can be more than width x 3.
  return test::NumberShown(picture.constBits(), picture.width(), picture.height(),
                           static_cast<int>(picture.bytesPerLine()));
}

// On a long group of pictures, every position asked for ends on exactly its
// frame: jumps, runs of steps back, steps as fast as a held key and drags
// both ways (positions set faster than they are decoded). A picture shown
// on the way is labelled with the frame it is.
TEST(EditWindow, EveryPositionEndsOnItsExactFrameAndStandInsSayWhichFrameTheyAre) {
  WindowFixture w;
  const std::string clip = w.dir.File("long_gop.mp4");
  // 300 frames each showing its number, one key frame every 250 and none at scene cuts: frames 0
  // to 249 form one group and 250 to 299 the next.
  std::vector<std::string> args = test::NumberedSource(300);
  for (const char* option : {"-c:v", "libx264", "-x264-params",
                             "keyint=250:min-keyint=250:scenecut=0:bframes=3:b-adapt=0"})
    args.push_back(option);
  args.push_back(clip);
  ASSERT_TRUE(test::Ffmpeg(args));

  EditWindow window;
  cl_Filter edit = *MakeFilter(FilterKind::kEdit);
  edit.frame_step = 1;
  edit.is_new = 1;
  window.Load(edit, {clip, 300});
  FrameViewer& viewer = *window.viewer();
  int stand_ins = 0;
  // Whenever another frame's picture is shown meanwhile, it must be marked as such, differ from
  // the frame asked for, show its own number and name both.
  QObject::connect(&viewer, &FrameViewer::standInShown, [&](qint64 frame, qint64 asked) {
    ++stand_ins;
    EXPECT_TRUE(viewer.stand_in());
    EXPECT_NE(frame, asked);
    EXPECT_EQ(NumberShown(viewer.picture()), frame);
    EXPECT_EQ(viewer.StandInLabel(), "Frame " + QString::number(frame) + " while frame " +
                                         QString::number(asked) + " is decoded");
  });
  // Moves the position as the track bar would.
  auto go = [&](std::int64_t frame) { window.track_bar()->setValue(static_cast<int>(frame)); };
  // Waits for the exact frame with nothing else marked in its place, then checks the drawn number
  // and that the label is gone.
  auto ends_on = [&](std::int64_t frame) {
    ASSERT_TRUE(WaitUntil([&] { return viewer.shown_frame() == frame && !viewer.stand_in(); }))
        << frame;
    EXPECT_EQ(NumberShown(viewer.picture()), frame);
    EXPECT_TRUE(viewer.StandInLabel().isEmpty());
  };
  // Jumps across both groups, including 249 and 251 on either side of the key frame at 250.
  for (std::int64_t jump : {280, 200, 5, 299, 251, 249, 120}) {
    go(jump);
    ends_on(jump);
  }
  // Far ahead in the same group: no seek, but a long way of decoding on.
  const int stand_ins_before = stand_ins;
  // From 120 to 230 stays in the first group: 110 frames of decoding on, so other frames are
  // expected on the way.
  go(230);
  ends_on(230);
  EXPECT_GT(stand_ins, stand_ins_before);
  // Twenty single steps back from 270 in the second group and from 100 in the first, each waited
  // for.
  for (std::int64_t start : {270, 100}) {
    go(start);
    ends_on(start);
    for (std::int64_t back = start - 1; back >= start - 20; --back) {
      go(back);
      ends_on(back);
    }
  }
  // A held key: ten steps back, each before the last is shown.
  go(240);
  ends_on(240);
  // Ten steps set with only events run between them; just the last, 230, must end exact.
  for (std::int64_t back = 239; back >= 230; --back) {
    go(back);
    QCoreApplication::processEvents();
  }
  ends_on(230);
  // Drags forward and back.
  std::int64_t at = 10;
  // Positions 10, 17, ... up to 283, the last below 290; only that one is waited for.
  for (; at < 290; at += 7) {
    go(at);
    QCoreApplication::processEvents();
  }
  // at is 290 after the loop, so at - 7 = 283.
  ends_on(at - 7);
  // 280, 271, ... down to 10; the next, 1, is not above 3, so the loop stops at 1 and at + 9 = 10
  // is awaited.
  for (at = 280; at > 3; at -= 9) {
    go(at);
    QCoreApplication::processEvents();
  }
  ends_on(at + 9);
  // Over all the moves, at least one other frame was shown meanwhile.
  EXPECT_GT(stand_ins, 0);
}

TEST(EditWindow, AFileWithoutAFrameCountSaysWhyItCannotBeTrimmed) {
  test::App();
  EditWindow window;
  cl_Filter edit = *MakeFilter(FilterKind::kEdit);
  edit.frame_step = 1;
  edit.is_new = 1;
  // A frame count of 0 leaves nothing to trim.
  window.Load(edit, {"", 0});
  auto* why = window.findChild<QLabel*>("lbNoTrim");
  ASSERT_NE(why, nullptr);
  // The reason is shown and the trim controls are off, while cropping still works.
  EXPECT_FALSE(why->isHidden());
  EXPECT_EQ(why->text(), kNoFrameCountText);
  EXPECT_FALSE(window.track_bar()->isEnabled());
  EXPECT_FALSE(window.findChild<QPushButton*>("btSetBegin")->isEnabled());
  EXPECT_TRUE(window.findChild<QSpinBox*>("edCropTop")->isEnabled());

  // Loading the same window with 250 frames hides the reason and turns the trim controls back on.
  window.Load(edit, {"", 250});
  EXPECT_TRUE(why->isHidden());
  EXPECT_TRUE(window.track_bar()->isEnabled());
  EXPECT_TRUE(window.findChild<QPushButton*>("btSetBegin")->isEnabled());
}

TEST(LogoWindow, ThePictureDialogOpensBesideTheVideoOrThePicture) {
  test::App();
  LogoWindow window;
  cl_Filter logo = *MakeFilter(FilterKind::kLogo);
  logo.is_new = 1;
  window.Load(logo, {"/films/holiday/clip.mp4", 10});
  // With no picture chosen, the dialog opens in the video's folder.
  EXPECT_EQ(window.PictureDialogFolder(), "/films/holiday");
  window.findChild<QLineEdit*>("edLogoPicture")->setText("/logos/mark.png");
  // Once a picture path is typed, its folder is used instead.
  EXPECT_EQ(window.PictureDialogFolder(), "/logos");
}

TEST(PathText, AnyBytesOfAPathComeBackUnchanged) {
  for (const std::string path :
       {"/films/plain.mp4", "/films/caf\xc3\xa9.mp4", "/films/caf\xe9.mp4", "/a\x80z", "/cut\xc3",
        "/overlong\xc0\xaf", "/surrogate\xed\xa0\x80", "/emoji\xf0\x9f\x8e\xac.mkv", "/\xff\xfe"}) {
    SCOPED_TRACE(path);
    // Each path, whatever its bytes, must come back byte for byte from its QString form.
    EXPECT_EQ(PathFromQString(PathToQString(path)), path);
  }
  // Well-formed names read as they are.
  EXPECT_EQ(PathToQString("/films/caf\xc3\xa9.mp4"), QString::fromUtf8("/films/caf\xc3\xa9.mp4"));
  // The folder of a path with a high byte matches PathToQString of the same folder bytes.
  EXPECT_EQ(FolderOfPath("/films/caf\xe9/clip.mp4"), PathToQString("/films/caf\xe9"));
}

TEST(PathText, ALatin1NameReachesTheEditWindowAndTheLogoPreview) {
  WindowFixture w;
  // "café.mp4" as an old archive writes it: one byte for the é.
  const std::string clip = w.dir.File("caf\xe9.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 0.4, 160, 120, "25", false));
  auto scripted = std::make_shared<ScriptedDialogs>();
  MainFormServices services = w.Services();
  services.modification_dialogs = scripted;
  TMainForm& form = w.OpenWith(std::move(services), {clip});
  ASSERT_TRUE(WaitUntil([&] { return !form.file_list().AnalysesPending(); }));
  const QModelIndex source = form.file_list_model().index(0, FileListModel::kSourceColumn);
  // The source column's text maps back to the exact bytes on disk.
  EXPECT_EQ(PathFromQString(source.data().toString()), clip);
  form.lvConvFiles()->selectRow(0);
  form.lvConvFilesClick();
  ASSERT_EQ(form.file_list().SelectedFile(), form.file_list().At(0).file.get());

  // The Edit window's picture comes from the file itself.
  bool shown = false;
  scripted->set = [&](QDialog& dialog) {
    auto& edit = static_cast<EditWindow&>(dialog);
    // Inside the Edit window: moves to frame 1 and waits for a real picture of it, read from the
    // file with the single-byte name.
    edit.track_bar()->setValue(1);
    shown = WaitUntil([&] { return edit.viewer()->shown_frame() == 1; }) &&
            !edit.viewer()->picture().isNull();
    // 0.4 s at 25 fps gives ten frames, the slider's maximum.
    EXPECT_EQ(edit.track_bar()->maximum(), 10);
  };
  form.modifications().Add(FilterKind::kEdit);
  EXPECT_TRUE(shown);

  // The logo preview reads it, and a picture with such a name keeps its bytes.
  LogoWindow logo_window;
  cl_Filter logo = *MakeFilter(FilterKind::kLogo);
  logo.is_new = 1;
  QSignalSpy opened(logo_window.preview(), &LogoPreview::opened);
  // A standalone Logo window reads the same file; its opened signal carries true.
  logo_window.Load(logo, {clip, 10, std::nullopt});
  ASSERT_TRUE(WaitUntil([&] { return opened.count() == 1; }));
  EXPECT_TRUE(opened.at(0).at(0).toBool());
  const std::string picture = w.dir.File("marque-\xe9t\xe9.png");
  logo_window.findChild<QRadioButton*>("cbLogoPicture")->setChecked(true);
  // Picture mode is switched on and a path with high bytes entered; Result keeps the exact bytes
  // and the dialog folder is w.dir.
  logo_window.findChild<QLineEdit*>("edLogoPicture")->setText(PathToQString(picture));
  EXPECT_EQ(logo_window.Result().picture_file, picture);
  EXPECT_EQ(logo_window.PictureDialogFolder(), PathToQString(w.dir.path()));
}

TEST(LogoWindow, TheFontDialogStartsFromTheSampleAndOkWithoutAChangeKeepsIt) {
  test::App();
  // Arial is drawn with a face of the same widths where it is missing.
  const QString drawn = QFontInfo(QFont("Arial")).family();
  EXPECT_TRUE(drawn == "Arial" || drawn == "Liberation Sans" || drawn == "Arimo")
      << drawn.toStdString();
  LogoWindow window;
  cl_Filter logo = *MakeFilter(FilterKind::kLogo);
  logo.is_new = 1;
  window.Load(logo);
  const cl_Filter before = window.Result();
  ASSERT_TRUE(before.font.bold);
  // A new logo's font is bold with height -16.
  ASSERT_EQ(before.font.height, -16);
  // The sample label is drawn in that family.
  EXPECT_EQ(QFontInfo(window.findChild<QLabel*>("lbLogosampleText")->font()).family(), drawn);

  // The caller owns the returned font dialog.
  const std::unique_ptr<QFontDialog> dialog = window.MakeFontDialog();
  EXPECT_EQ(dialog->currentFont().family(), drawn);
  EXPECT_TRUE(dialog->currentFont().bold());
  EXPECT_EQ(dialog->currentFont().pointSize(), 12);  // 16 pixels at 96 dpi
  // OK without a change; SetFont takes the selected font, and the logo keeps bold, height -16 and
  // the drawn family as its name.
  dialog->accept();
  window.SetFont(dialog->selectedFont());
  const cl_Filter after = window.Result();
  EXPECT_TRUE(after.font.bold);
  EXPECT_EQ(after.font.height, -16);
  EXPECT_EQ(after.font.name, drawn.toStdString());
}

TEST(LogoWindow, TextAndPictureModesAndTheKeptFont) {
  test::App();
  LogoWindow window;
  cl_Filter logo = *MakeFilter(FilterKind::kLogo);
  logo.is_new = 1;
  window.Load(logo);
  auto* text = window.findChild<QLineEdit*>("edLogoText");
  auto* picture = window.findChild<QLineEdit*>("edLogoPicture");
  // A new logo starts in text mode: the picture field and the opacity slider are off.
  EXPECT_TRUE(text->isEnabled());
  EXPECT_FALSE(picture->isEnabled());
  EXPECT_FALSE(window.findChild<QSlider*>("tbLogoOpacity")->isEnabled());
  // The surrounding spaces and the tab are left out of the entry text.
  text->setText("  Holiday 2006\t");
  QFont font("DejaVu Sans");
  // A 24-pixel font is stored as height -24.
  font.setPixelSize(24);
  window.SetFont(font);
  window.SetFontColor(QColor(255, 0, 0));
  cl_Filter first = window.Result();
  EXPECT_EQ(first.description, "Logo (Text: Holiday 2006)");
  // New logos default to opacity 100 and top 10.
  EXPECT_EQ(first.opacity, 100);
  EXPECT_EQ(first.top, 10);
  EXPECT_EQ(first.font.name, "DejaVu Sans");
  EXPECT_EQ(first.font.height, -24);
  EXPECT_EQ(first.font.color, MakeColorRef(255, 0, 0));

  // Re-opened as a picture logo: picture controls on; the font is the
  // window's, not the logo's.
  cl_Filter stored = first;
  stored.is_new = 0;
  stored.is_picture = true;
  stored.picture_file = "/logos/mark.png";
  stored.transparent_color = MakeColorRef(0, 0, 255);
  // The stored font name is not loaded into the window; Result keeps DejaVu Sans, set earlier.
  stored.font.name = "Other";
  window.Load(stored);
  EXPECT_TRUE(window.findChild<QRadioButton*>("cbLogoPicture")->isChecked());
  EXPECT_TRUE(picture->isEnabled());
  EXPECT_FALSE(text->isEnabled());
  // Opacity is enabled in picture mode.
  window.findChild<QSlider*>("tbLogoOpacity")->setValue(60);
  cl_Filter second = window.Result();
  EXPECT_EQ(second.description, "Logo (Picture: /logos/mark.png)");
  EXPECT_EQ(second.opacity, 60);
  // The transparent colour comes back as stored.
  EXPECT_EQ(second.transparent_color, MakeColorRef(0, 0, 255));
  EXPECT_EQ(second.font.name, "DejaVu Sans");
}

// Trim, crop and a text logo set through the windows reach the converted
// file.
TEST(ModificationsEndToEnd, TrimCropAndLogoShowInTheOutput) {
  WindowFixture w;
  // The starting settings bring the preset list.
  std::filesystem::copy_file(QS_STARTING_SETTINGS, w.settings_path());
  const std::string clip = w.dir.File("grey.mp4");
  // A flat grey 160 x 120 clip, 1 s at 25 fps.
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "color=c=0x808080:size=160x120:rate=25:d=1",
                            "-c:v", "libx264", "-pix_fmt", "yuv420p", clip}));
  auto scripted = std::make_shared<ScriptedDialogs>();
  MainFormServices services = w.Services();
  services.modification_dialogs = scripted;
  TMainForm& form = w.OpenWith(std::move(services), {clip});
  ASSERT_TRUE(WaitUntil([&] { return !form.file_list().AnalysesPending(); }));
  // setCurrentIndex does not emit activated, which only a user's choice sends, so it is emitted
  // here to make the preset current.
  const int preset = form.cbJobConvPresets()->findText("MPEG 4 H264 original size 2500 kbit/s");
  ASSERT_GE(preset, 0);
  form.cbJobConvPresets()->setCurrentIndex(preset);
  emit form.cbJobConvPresets()->activated(preset);
  ASSERT_EQ(form.current_preset()->name, "MPEG 4 H264 original size 2500 kbit/s");
  form.lvConvFiles()->selectRow(0);
  form.lvConvFilesClick();

  scripted->set = [](QDialog& d) {
    auto& edit = static_cast<EditWindow&>(d);
    // Keeps frames 5 to 14 and crops 8 rows from the top and 16 columns from the left.
    edit.track_bar()->setValue(5);
    edit.SetBegin();
    edit.track_bar()->setValue(14);
    edit.SetEnd();
    Child<QSpinBox>(d, "edCropTop")->setValue(8);
    Child<QSpinBox>(d, "edCropLeft")->setValue(16);
  };
  form.modifications().Add(FilterKind::kEdit);
  scripted->set = [](QDialog& d) {
    auto& logo = static_cast<LogoWindow&>(d);
    // A red bold 32-pixel "QS".
    Child<QLineEdit>(d, "edLogoText")->setText("QS");
    QFont font("DejaVu Sans");
    font.setPixelSize(32);
    font.setBold(true);
    logo.SetFont(font);
    logo.SetFontColor(QColor(255, 0, 0));
  };
  form.modifications().Add(FilterKind::kLogo);
  ASSERT_EQ(Shown(form), (std::vector<std::string>{"Edit", "Logo (Text: QS)"}));

  ASSERT_NO_FATAL_FAILURE(ConvertTheEntry(form));
  const std::string target = form.file_list().At(0).target;
  // 160 - 16 = 144 wide and 120 - 8 = 112 high; only top and left are cropped.
  EXPECT_EQ(test::ProbeField(target, "v:0", "stream=width"), "144");
  EXPECT_EQ(test::ProbeField(target, "v:0", "stream=height"), "112");
  FrameReader reader;
  std::string error;
  ASSERT_TRUE(reader.Open(target, error)) << error;
  // 14 - 5 + 1 = 10 frames.
  EXPECT_EQ(reader.FrameCount(), 10);  // frames 5 to 14
  RgbPicture picture;
  ASSERT_TRUE(reader.ReadFrame(0, 0, 0, picture, error)) << error;
  // Pixel (x, y) starts y strides plus 3 bytes per pixel into the buffer.
  auto pixel = [&](int x, int y) { return &picture.bytes[y * picture.stride + x * 3]; };
  // Some pixel of the text near its place (10, 10) is red; the far corner
  // stays grey.
  bool red = false;
  // Looks for a clearly red pixel in the 60 x 40 area from (10, 10).
  for (int y = 10; y < 50 && !red; ++y)
    for (int x = 10; x < 70 && !red; ++x) {
      const std::uint8_t* p = pixel(x, y);
      red = p[0] > 180 && p[1] < 90 && p[2] < 90;
    }
  EXPECT_TRUE(red);
  // Near the bottom-right of the 144 x 112 frame nothing is drawn, so red and green stay close to
  // the grey level 128.
  const std::uint8_t* corner = pixel(140, 108);
  EXPECT_NEAR(corner[0], 128, 12);
  EXPECT_NEAR(corner[1], 128, 12);
}

// The smallest rectangle holding every clearly red pixel of `picture`
// inside `area` (empty when there is none).
QRect RedBox(const QImage& picture, QRect area) {
  // Clipping first keeps pixelColor inside the image.
  area = area.intersected(picture.rect());
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = picture.pixelColor(x, y);
      // Each red pixel widens the box by union; an empty box means none was found.
      if (c.red() > 150 && c.green() < 100 && c.blue() < 100) box |= QRect(x, y, 1, 1);
    }
  return box;
}

QImage ToImage(const RgbPicture& rgb) {
  // The constructor only wraps the buffer, so copy() makes the image own its pixels after rgb is
  // gone.
  return QImage(rgb.bytes.data(), rgb.width, rgb.height, rgb.stride, QImage::Format_RGB888).copy();
}

// Where a logo goes in the Logo window: a red picture or a red text "QS".
struct LogoPlacement {
  // true for a picture logo, false for the text logo.
  bool picture;
  // The position typed into the window.
  int left;
  int top;
};

// Fills the Logo window `d` with one logo placed as `place` says.
void PlaceLogo(QDialog& d, const LogoPlacement& place, const std::string& mark) {
  auto& logo = static_cast<LogoWindow&>(d);
  // Picture mode needs its radio button before the file; text mode uses the same red bold 32-pixel
  // "QS" as the end-to-end check.
  if (place.picture) {
    Child<QRadioButton>(d, "cbLogoPicture")->setChecked(true);
    Child<QLineEdit>(d, "edLogoPicture")->setText(QString::fromStdString(mark));
  } else {
    Child<QLineEdit>(d, "edLogoText")->setText("QS");
    QFont font("DejaVu Sans");
    font.setPixelSize(32);
    font.setBold(true);
    logo.SetFont(font);
    logo.SetFontColor(QColor(255, 0, 0));
  }
  // Both modes take the same left and top.
  Child<QSpinBox>(d, "edLogoLeft")->setValue(place.left);
  Child<QSpinBox>(d, "edLogoTop")->setValue(place.top);
}

// Waits for the preview of the trimmed (from frame 5) and cropped (160 x
// 136) clip and adds the box of its red pixels to `previewed`.
void NoteTrimmedCroppedPreview(LogoPreview& preview, std::vector<QRect>& previewed) {
  // Waits until the preview is current and holds a picture.
  ASSERT_TRUE(WaitUntil([&] { return preview.up_to_date() && preview.has_picture(); }));
  EXPECT_EQ(preview.problem(), "");
  // Frame 5 is the trimmed begin; 176 - 16 = 160 and 144 - 8 = 136.
  EXPECT_EQ(preview.shown_frame(), 5);
  EXPECT_EQ(preview.picture().size(), QSize(160, 136));
  // Records the red box over the whole preview.
  previewed.push_back(RedBox(preview.picture(), preview.picture().rect()));
}

// Converts the window's one entry and gives the converted file's first frame.
void ConvertAndReadFirstFrame(TMainForm& form, QImage& output) {
  ASSERT_NO_FATAL_FAILURE(ConvertTheEntry(form));
  FrameReader reader;
  std::string error;
  // target is the converted file of the entry.
  ASSERT_TRUE(reader.Open(form.file_list().At(0).target, error)) << error;
  RgbPicture rgb;
  ASSERT_TRUE(reader.ReadFrame(0, 0, 0, rgb, error)) << error;
  output = ToImage(rgb);
}

// Each logo's red pixels in `output` lie where the preview showed them (the
// encoder may soften an edge by a pixel), and there are no others.
void ExpectRedWherePreviewedAndNowhereElse(const QImage& output,
                                           const std::vector<QRect>& previewed) {
  QRegion near;
  for (const QRect& shown : previewed) {
    SCOPED_TRACE(testing::Message() << "preview box " << shown.x() << "," << shown.y() << " "
                                    << shown.width() << "x" << shown.height());
    ASSERT_FALSE(shown.isEmpty());
    // Looks for the output's red within 4 pixels around the preview box.
    const QRect area = shown.adjusted(-4, -4, 4, 4);
    // Everything near some preview box, for the stray search below.
    near += area;
    const QRect out = RedBox(output, area);
    ASSERT_FALSE(out.isEmpty());
    // Each side may move by one pixel.
    EXPECT_NEAR(out.left(), shown.left(), 1);
    EXPECT_NEAR(out.top(), shown.top(), 1);
    EXPECT_NEAR(out.right(), shown.right(), 1);
    EXPECT_NEAR(out.bottom(), shown.bottom(), 1);
  }
  // Any red pixel outside all widened boxes counts as stray.
  int stray = 0;
  for (int y = 0; y < output.height(); ++y)
    for (int x = 0; x < output.width(); ++x)
      if (!near.contains(QPoint(x, y)) && !RedBox(output, QRect(x, y, 1, 1)).isEmpty()) ++stray;
  EXPECT_EQ(stray, 0);
}

// The preview draws each logo where the converted file has it: picture logos
// in the four corners and a text logo (placed by its baseline) in the
// middle, over a trimmed and cropped clip.
TEST(LogoPreview, ShowsEachLogoWhereTheConvertedFileHasIt) {
  WindowFixture w;
  std::filesystem::copy_file(QS_STARTING_SETTINGS, w.settings_path());
  const std::string clip = w.dir.File("grey.mp4");
  ASSERT_TRUE(test::Ffmpeg({"-f", "lavfi", "-i", "color=c=0x808080:size=176x144:rate=25:d=1",
                            "-c:v", "libx264", "-pix_fmt", "yuv420p", clip}));
  // A 16 x 16 red picture.
  const std::string mark = w.dir.File("mark.png");
  ASSERT_TRUE(
      test::Ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=16x16", "-frames:v", "1", mark}));
  auto scripted = std::make_shared<ScriptedDialogs>();
  MainFormServices services = w.Services();
  services.modification_dialogs = scripted;
  TMainForm& form = w.OpenWith(std::move(services), {clip});
  ASSERT_TRUE(WaitUntil([&] { return !form.file_list().AnalysesPending(); }));
  const int preset = form.cbJobConvPresets()->findText("MPEG 4 H264 original size 2500 kbit/s");
  ASSERT_GE(preset, 0);
  form.cbJobConvPresets()->setCurrentIndex(preset);
  emit form.cbJobConvPresets()->activated(preset);
  form.lvConvFiles()->selectRow(0);
  form.lvConvFilesClick();

  // Frames 5 to 14; 16 columns off the left and 8 rows off the top: 160 x 136.
  scripted->set = [](QDialog& d) {
    auto& edit = static_cast<EditWindow&>(d);
    edit.track_bar()->setValue(5);
    edit.SetBegin();
    edit.track_bar()->setValue(14);
    edit.SetEnd();
    Child<QSpinBox>(d, "edCropTop")->setValue(8);
    Child<QSpinBox>(d, "edCropLeft")->setValue(16);
  };
  form.modifications().Add(FilterKind::kEdit);

  // Marks at x 0 or 144 and y 0 or 120 touch the corners of the 160 x 136 frame, since 144 + 16 =
  // 160 and 120 + 16 = 136; the text goes near the middle.
  const LogoPlacement placements[] = {
      {true, 0, 0}, {true, 144, 0}, {true, 0, 120}, {true, 144, 120}, {false, 64, 76}};
  std::vector<QRect> previewed;
  for (const LogoPlacement& place : placements) {
    // Runs inside the Logo window, so the preview is read before the answer.
    scripted->set = [&](QDialog& d) {
      PlaceLogo(d, place, mark);
      NoteTrimmedCroppedPreview(*static_cast<LogoWindow&>(d).preview(), previewed);
    };
    form.modifications().Add(FilterKind::kLogo);
  }
  ASSERT_EQ(previewed.size(), std::size(placements));
  // The top-left mark starts at the origin and the bottom-right one ends at (159, 135).
  EXPECT_EQ(previewed[0].topLeft(), QPoint(0, 0));
  EXPECT_EQ(previewed[3].bottomRight(), QPoint(159, 135));
  EXPECT_LT(previewed[4].bottom(), 76 + 8);  // the text stands on its baseline

  QImage output;
  ASSERT_NO_FATAL_FAILURE(ConvertAndReadFirstFrame(form, output));
  // The output has the cropped size the preview showed.
  ASSERT_EQ(output.size(), QSize(160, 136));
  ExpectRedWherePreviewedAndNowhereElse(output, previewed);
}

// A file the libraries cannot open shows no picture and leaves the window
// working; a picture logo that cannot be read leaves the frame shown and
// says why.
TEST(LogoPreview, WhatCannotBeReadLeavesTheWindowUsable) {
  test::App();
  test::TempDir dir;
  LogoWindow window;
  cl_Filter logo = *MakeFilter(FilterKind::kLogo);
  logo.is_new = 1;

  const std::string junk = dir.Write("junk.mp4", "not a film");
  QSignalSpy opened(window.preview(), &LogoPreview::opened);
  // A file that is not a film: opened carries false and there is no picture.
  window.Load(logo, {junk, 100, std::nullopt});
  ASSERT_TRUE(WaitUntil([&] { return opened.count() == 1; }));
  EXPECT_FALSE(opened.at(0).at(0).toBool());
  EXPECT_FALSE(window.preview()->has_picture());
  // The preview frame is off, while the rest of the window stays usable.
  EXPECT_FALSE(window.preview_frame()->isEnabled());
  window.findChild<QLineEdit*>("edLogoText")->setText("Still here");
  window.findChild<QSpinBox*>("edLogoTop")->setValue(30);
  // Lets pending changes reach the window before Result is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(window.Result().description, "Logo (Text: Still here)");
  EXPECT_EQ(window.Result().top, 30);

  const std::string clip = dir.File("clip.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 0.4, 160, 120, "25", false));
  // The same window reloaded with a real clip.
  window.Load(logo, {clip, 10, std::nullopt});
  window.findChild<QRadioButton*>("cbLogoPicture")->setChecked(true);
  // A picture file that does not exist.
  window.findChild<QLineEdit*>("edLogoPicture")
      ->setText(QString::fromStdString(dir.File("none.png")));
  LogoPreview& preview = *window.preview();
  // Waits until the preview has tried the picture and holds a problem.
  ASSERT_TRUE(WaitUntil([&] { return preview.up_to_date() && !preview.problem().isEmpty(); }));
  // The frame stays on show and the problem names the file.
  EXPECT_TRUE(preview.has_picture());
  EXPECT_TRUE(preview.problem().contains("none.png")) << preview.problem().toStdString();
  EXPECT_TRUE(window.preview_frame()->isEnabled());
}

}  // namespace
}  // namespace qs
