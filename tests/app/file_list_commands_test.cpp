// The file-list commands on screen: the dialogs' commands and their folders,
// Clear's question, reordering by a drop, files dropped from a file manager.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "app_test_support.h"
#include "support/entry_status_print.h"
#include "support/temp_dir.h"

namespace qs {
namespace {

using test::WindowFixture;

// Converts with QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

TEST(FileListCommands, AddSaveClearAndLoadAListWithTheDialogs) {
  WindowFixture w;
  TMainForm& form = w.Open();
  const std::string a = w.dir.Write("a.avi", "x"), b = w.dir.Write("b b.avi", "x");
  // The dialog answer names a twice, and the second click brings a and b again; only the first
  // sight of each path is kept, so the list stays a then b.
  w.dialogs->open_files = {Q(a), Q(b), Q(a)};
  form.AddFilesClick();
  form.AddFilesClick();  // the same files again: nothing twice
  EXPECT_EQ(w.Sources(), (std::vector<std::string>{a, b}));

  test::TempDir lists;
  // The chosen name has no extension; the save is expected to add .txt and to write each source on
  // its own line ending in CRLF.
  w.dialogs->save_list = {Q(lists.File("mine")), true};
  form.SaveListClick();
  EXPECT_EQ(test::ReadFile(lists.File("mine.txt")), a + "\r\n" + b + "\r\n");

  // Answering No leaves both entries; the question is recorded on both clicks, so it is asked
  // whatever the answer turns out to be.
  w.dialogs->confirm = false;
  form.ClearClick();
  EXPECT_EQ(w.Sources().size(), 2u);
  w.dialogs->confirm = true;
  form.ClearClick();
  EXPECT_TRUE(w.Sources().empty());
  EXPECT_EQ(w.dialogs->questions, (std::vector<QString>{"Clear list?", "Clear list?"}));

  // Loading the file just saved brings back the same two paths in order, and an entry whose file
  // exists comes back as kReady.
  w.dialogs->open_list = Q(lists.File("mine.txt"));
  form.LoadListClick();
  EXPECT_EQ(w.Sources(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(form.file_list().At(0).status, EntryState::kReady);

  // Each dialog opens again in the folder of the file chosen in it last.
  w.dialogs->start_folders.clear();
  // start_folders records where each dialog opens; Add Files last chose files in w.dir and Save
  // List last wrote into lists, so those two folders come back in click order.
  form.AddFilesClick();
  form.SaveListClick();
  EXPECT_EQ(w.dialogs->start_folders, (std::vector<QString>{Q(w.dir.path()), Q(lists.path())}));
}

TEST(FileListCommands, DialogsWithNoSavedFolderOpenInTheHomeFolder) {
  WindowFixture w;
  SettingsOptions options = DefaultSettingsOptions();
  // With no folder stored, Add Files is expected to open in the home folder; a stored folder that
  // does not exist gives way to w.dir with a trailing slash, not to the home folder.
  options.open_file_dialog.clear();
  options.open_list_dialog = w.dir.File("no such folder");
  test::WriteSettings(w.settings_path(), {}, {}, options);
  TMainForm& form = w.Open();
  form.AddFilesClick();
  form.LoadListClick();
  EXPECT_EQ(w.dialogs->start_folders,
            (std::vector<QString>{QDir::homePath(), Q(w.dir.path() + "/")}));
}

TEST(FileListCommands, AQuestionBoxIsWideEnoughForItsTitle) {
  test::App();
  // The title is measured in the title-bar font made bold, and the box must be at least that wide
  // plus kTitleBarExtraWidth.
  QFont title_font = QApplication::font("QMdiSubWindowTitleBar");
  title_font.setBold(true);
  for (const QString& title : {QString("Qova Strandel"), QString("Confirm")}) {
    const auto box = MakeQuestionBox(nullptr, title, "Clear list?");
    // Polishing applies the style before sizeHint is read, so the width reflects the fonts
    // actually used.
    box->ensurePolished();
    EXPECT_GE(box->sizeHint().width(),
              QFontMetrics(title_font).horizontalAdvance(title) + kTitleBarExtraWidth)
        << title.toStdString();
    // No is the default button, so a bare Enter keeps the list.
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(QMessageBox::No));
  }
}

TEST(FileListCommands, AddFolderAddsTheMatchingFilesOfThatFolder) {
  WindowFixture w;
  TMainForm& form = w.Open();
  test::TempDir folder;
  // The upper-case extension still counts as a match, while the .txt file is left out.
  const std::string clip = folder.Write("a.AVI", "x");
  folder.Write("b.txt", "x");
  w.dialogs->select_folder = Q(folder.path());
  form.AddFolderClick();
  EXPECT_EQ(w.Sources(), std::vector<std::string>{clip});
}

// Five entries 1..5.
std::vector<std::string> FiveEntries(WindowFixture& w) {
  std::vector<std::string> paths;
  // Files 1.avi to 5.avi, so paths[i] is entry i + 1, listed in that order.
  for (int i = 1; i <= 5; ++i) paths.push_back(w.dir.Write(std::to_string(i) + ".avi", "x"));
  w.Open(paths);
  return paths;
}

// Drags the selected rows and drops them on `target_row` (-1: below the last).
void DragSelectedRowsOnto(TMainForm& form, int target_row) {
  FileListModel& model = form.file_list_model();
  const QModelIndexList dragged = form.lvConvFiles()->selectionModel()->selectedRows();
  // mimeData hands back a new object that the caller owns, hence the unique_ptr.
  std::unique_ptr<QMimeData> data(model.mimeData(dragged));
  // An invalid parent with row -1 is Qt's form of a drop on the empty space below the rows; a
  // valid index with row -1 is a drop onto that row.
  const QModelIndex target = target_row < 0 ? QModelIndex() : model.index(target_row, 0);
  ASSERT_TRUE(model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, target));
}

void SelectRows(TMainForm& form, std::initializer_list<int> rows) {
  QItemSelectionModel* selection = form.lvConvFiles()->selectionModel();
  // Clearing first keeps rows from an earlier call out of the drag.
  selection->clearSelection();
  for (int row : rows) {
    // The Rows flag selects whole rows, which is what selectedRows reports.
    selection->select(form.file_list_model().index(row, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  }
}

TEST(FileListCommands, DraggedEntriesMoveBeforeTheEntryTheyAreDroppedOn) {
  WindowFixture w;
  const std::vector<std::string> p = FiveEntries(w);
  SelectRows(*w.form, {1, 3});
  DragSelectedRowsOnto(*w.form, 0);
  // Rows 1 and 3 hold p[1] and p[3]; dropped on row 0 they go before p[0], and the others keep
  // their order.
  EXPECT_EQ(w.Sources(), (std::vector<std::string>{p[1], p[3], p[0], p[2], p[4]}));
  // After the drop nothing is selected.
  EXPECT_TRUE(w.form->lvConvFiles()->SelectedRows().empty());

  // Below the last entry: to the end, in their order.
  SelectRows(*w.form, {0, 2});
  // The list is now p1, p3, p0, p2, p4; rows 0 and 2 (p1, p0) go to the end in row order, leaving
  // p3, p2, p4, p1, p0.
  DragSelectedRowsOnto(*w.form, -1);
  EXPECT_EQ(w.Sources(), (std::vector<std::string>{p[3], p[2], p[4], p[1], p[0]}));
}

TEST(FileListCommands, FilesDroppedFromAFileManagerAreAddedLocalOnes) {
  WindowFixture w;
  TMainForm& form = w.Open();
  const std::string clip = w.dir.Write("dropped clip.avi", "x");
  const std::string folder = w.dir.path();
  // A local file, a remote https address and a local folder; only the two local paths become
  // entries, in drop order.
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(Q(clip)), QUrl("https://example.org/remote.avi"),
                QUrl::fromLocalFile(Q(folder))});
  // A copy drop with no target index adds the local paths to the list.
  form.file_list_model().dropMimeData(&data, Qt::CopyAction, -1, -1, {});
  EXPECT_EQ(w.Sources(), (std::vector<std::string>{clip, folder}));
  EXPECT_EQ(form.file_list().At(0).status, EntryState::kReady);
  EXPECT_EQ(form.file_list().At(1).status, EntryState::kNotFound);  // folders are not searched
}

}  // namespace
}  // namespace qs
