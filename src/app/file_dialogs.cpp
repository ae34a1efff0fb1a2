/*
 * Implements the real dialogs behind FileDialogs with Qt's file dialogs and a Yes/No message box,
 * builds the video name filters, and keeps a start folder for each kind of dialog in
 * DialogFolders. StartFolder prefers a folder chosen during this run, then a saved settings folder
 * that still exists, and otherwise falls back to the home folder or the program folder. The
 * expected order is that a caller passes StartFolder to a dialog and then hands the dialog's
 * answer to Chosen.
 */
#include "app/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace qs {
namespace {

constexpr const char* kVideoExtensions[] = {"avi", "mpg", "mpeg", "wmv", "mov", "ogm",
                                            "mkv", "3gp", "3g2",  "mp4", "rm"};
const QString kAllFiles = QStringLiteral("All files (*)");
const QString kTextFiles = QStringLiteral("Text files (*.txt *.TXT)");

}  // namespace

QStringList VideoFileFilters() {
  QStringList shown, patterns;
  for (const char* ext : kVideoExtensions) {
    shown << QString("*.%1").arg(ext);
    // File names on Linux keep their letter case; clip.AVI is a video too.
    patterns << QString("*.%1").arg(ext) << QString("*.%1").arg(QString(ext).toUpper());
  }
  // The label keeps the familiar "(*.avi; *.mpg; ...)"; the patterns follow
  // in the last parentheses, which the dialog hides.
  return {QString("Video Files (%1) (%2)").arg(shown.join("; "), patterns.join(' ')), kAllFiles};
}

DialogFolders::DialogFolders(QString program_folder,
                             std::map<FileDialogKind, QString> settings_folders)
    : program_folder_(std::move(program_folder)), settings_folders_(std::move(settings_folders)) {}

QString DialogFolders::StartFolder(FileDialogKind kind) const {
  // A folder chosen during this run wins over the settings, even if that folder has since been
  // removed.
  if (auto it = chosen_.find(kind); it != chosen_.end()) return it->second;
  const auto setting = settings_folders_.find(kind);
  // Nothing saved yet: the user's home folder, not wherever the program
  // was started from.
  if (setting == settings_folders_.end() || setting->second.isEmpty()) return QDir::homePath();
  // A saved folder that no longer exists gives the program folder, not the home folder.
  if (QFileInfo(setting->second).isDir()) return setting->second;
  return program_folder_;
}

void DialogFolders::Chosen(FileDialogKind kind, const QString& path) {
  if (path.isEmpty()) return;
  // File dialogs keep the folder that holds the chosen file; folder selection keeps the chosen
  // folder itself. An empty path, as after a cancel, leaves the previous choice in place.
  chosen_[kind] = kind == FileDialogKind::kSelectFolder ? path : QFileInfo(path).absolutePath();
}

QStringList QtFileDialogs::OpenFiles(QWidget* parent, const QString& folder) {
  QFileDialog dialog(parent, "Open file", folder);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilters(VideoFileFilters());
  dialog.selectNameFilter(VideoFileFilters().front());
  return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles() : QStringList();
}

QString QtFileDialogs::OpenList(QWidget* parent, const QString& folder) {
  QFileDialog dialog(parent, "Open file", folder);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({kTextFiles, kAllFiles});
  // A cancel, or an accept with nothing selected, gives an empty path.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

SavedListName QtFileDialogs::SaveList(QWidget* parent, const QString& folder) {
  QFileDialog dialog(parent, "Save file", folder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({kTextFiles, kAllFiles});
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // text_filter is true only when the selected filter is exactly the "Text files" string.
  return {dialog.selectedFiles().front(), dialog.selectedNameFilter() == kTextFiles};
}

QString QtFileDialogs::SelectFolder(QWidget* parent, const QString& folder) {
  return QFileDialog::getExistingDirectory(parent, "Select folder", folder);
}

bool QtFileDialogs::Confirm(QWidget* parent, const QString& question) {
  return AskYesNo(parent, "Qova Strandel", question);
}

std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, const QString& title,
                                             const QString& question) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Question, title, question,
                                           QMessageBox::Yes | QMessageBox::No, parent);
  // No is the default button, so pressing Enter answers No.
  box->setDefaultButton(QMessageBox::No);
  // A short question makes a box narrower than its title on a window
  // frame (icon and buttons beside it): it is widened to hold the title.
  QFont title_font = QApplication::font("QMdiSubWindowTitleBar");
  title_font.setBold(true);
  // For example, a title that measures 200 pixels in the bold title font gives a spacer 360 pixels
  // wide.
  const int width = QFontMetrics(title_font).horizontalAdvance(title) + kTitleBarExtraWidth;
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    // The spacer spans every column in a new bottom row of the box's grid and so forces the
    // minimum width. If the layout is not a grid, the box keeps its natural width.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

bool AskYesNo(QWidget* parent, const QString& title, const QString& question) {
  // The box is deleted when the temporary unique_ptr goes away, after exec has returned the
  // answer.
  return MakeQuestionBox(parent, title, question)->exec() == QMessageBox::Yes;
}

}  // namespace qs
