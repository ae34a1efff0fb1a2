// The file list's dialogs: open files, open a list, save a list, select a
// folder, and the "Clear list?" question. The window asks through this
// interface, so tests answer without a modal dialog.
//
// Folders: each dialog opens in the folder of the file last chosen in it
// during this run; before that in its folder from the settings when that
// folder exists (the home folder when none is saved), else in the program
// folder. The settings values themselves are written back
// unchanged.
#pragma once

#include <QString>
#include <QStringList>
#include <map>
#include <memory>

class QMessageBox;
class QWidget;

namespace qs {

enum class FileDialogKind { kOpenFiles, kOpenList, kSaveList, kSelectFolder };

class DialogFolders {
 public:
  DialogFolders() = default;
  DialogFolders(QString program_folder, std::map<FileDialogKind, QString> settings_folders);

  // Where the dialog opens; empty: the dialog's own choice.
  QString StartFolder(FileDialogKind kind) const;
  // A file (or for kSelectFolder a folder) was chosen in the dialog.
  void Chosen(FileDialogKind kind, const QString& path);

 private:
  QString program_folder_;
  std::map<FileDialogKind, QString> settings_folders_;
  std::map<FileDialogKind, QString> chosen_;
};

struct SavedListName {
  QString path;              // empty when cancelled
  bool text_filter = false;  // the "Text files" filter was chosen
};

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  // dlgOpen: several existing files; empty when cancelled.
  virtual QStringList OpenFiles(QWidget* parent, const QString& folder) = 0;
  // dlgOpenList: one existing file.
  virtual QString OpenList(QWidget* parent, const QString& folder) = 0;
  // dlgSaveList: one file name.
  virtual SavedListName SaveList(QWidget* parent, const QString& folder) = 0;
  // dlgSelectDir: one folder.
  virtual QString SelectFolder(QWidget* parent, const QString& folder) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool Confirm(QWidget* parent, const QString& question) = 0;
};

// The real dialogs (Qt's file dialogs and a message box).
class QtFileDialogs : public FileDialogs {
 public:
  QStringList OpenFiles(QWidget* parent, const QString& folder) override;
  QString OpenList(QWidget* parent, const QString& folder) override;
  SavedListName SaveList(QWidget* parent, const QString& folder) override;
  QString SelectFolder(QWidget* parent, const QString& folder) override;
  bool Confirm(QWidget* parent, const QString& question) override;
};

// The name filters of the open dialog: the video extensions (either letter
// case), then all files.
QStringList VideoFileFilters();

// Room a window frame takes beside its title: the icon and the buttons.
inline constexpr int kTitleBarExtraWidth = 160;
// A question box with Yes and No (No the default), at least as wide as its
// title needs on a window frame.
std::unique_ptr<QMessageBox> MakeQuestionBox(QWidget* parent, const QString& title,
                                             const QString& question);
// Asks with such a box; true for Yes.
bool AskYesNo(QWidget* parent, const QString& title, const QString& question);

}  // namespace qs
