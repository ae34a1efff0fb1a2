// The file-list commands: Add Files, Add Folder, Load from List, Save to
// List, Remove, Clear, files from a second start, reordering by a drop; and
// the analyses of added files, which arrive from the list's workers while
// the window goes on.
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMetaObject>
#include <QProgressBar>
#include <QTreeWidget>

#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "app/main_form.h"
#include "app/path_text.h"
#include "app/preview_area.h"
#include "filelist/list_commands.h"
#include "filelist/list_file.h"

namespace qs {

std::vector<EntryId> TMainForm::SelectedEntries() const {
  std::vector<EntryId> ids;
  for (int row : lvConvFiles_->SelectedRows()) ids.push_back(model_->EntryAt(row));
  return ids;
}

void TMainForm::AddFilesClick() {
  const QStringList files =
      dialogs_->OpenFiles(this, dialog_folders_.StartFolder(FileDialogKind::kOpenFiles));
  if (files.isEmpty()) return;
  dialog_folders_.Chosen(FileDialogKind::kOpenFiles, files.back());
  std::vector<std::string> paths;
  for (const QString& file : files) paths.push_back(PathFromQString(file));
  list_.AddFilesToList(paths);
}

void TMainForm::AddFolderClick() {
  const QString folder =
      dialogs_->SelectFolder(this, dialog_folders_.StartFolder(FileDialogKind::kSelectFolder));
  if (folder.isEmpty()) return;
  dialog_folders_.Chosen(FileDialogKind::kSelectFolder, folder);
  AddFolder(PathFromQString(folder), list_);
}

void TMainForm::LoadListClick() {
  const QString file =
      dialogs_->OpenList(this, dialog_folders_.StartFolder(FileDialogKind::kOpenList));
  if (file.isEmpty()) return;
  dialog_folders_.Chosen(FileDialogKind::kOpenList, file);
  // An unreadable list changes nothing and says nothing; one too large for
  // the settings file to keep is refused with the reason.
  std::string error;
  if (!LoadFromList(PathFromQString(file), list_, CurrentSettings(), error) && !error.empty()) {
    auto* box = new QMessageBox(QMessageBox::Warning, kProgramName, "The list was not loaded.",
                                QMessageBox::Ok, this);
    box->setObjectName("msgListTooLarge");
    box->setInformativeText(QString::fromStdString(error));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
  }
}

void TMainForm::SaveListClick() {
  const SavedListName chosen =
      dialogs_->SaveList(this, dialog_folders_.StartFolder(FileDialogKind::kSaveList));
  if (chosen.path.isEmpty()) return;
  dialog_folders_.Chosen(FileDialogKind::kSaveList, chosen.path);
  std::string path = PathFromQString(chosen.path);
  if (chosen.text_filter) path = WithTxtExtension(path);
  // A list that cannot be written leaves any earlier file whole.
  SaveToList(path, list_);
}

void TMainForm::RemoveClick() {
  list_.Remove(SelectedEntries());
  // Modifications of a removed file have nowhere to go.
  if (!list_.SelectedFile()) lbFilters_->clear();
  preview_->ShowPicture();
  if (list_.empty()) {
    ClearInfoPanel();
    preview_->EmptyPlayer();
  }
}

void TMainForm::ClearClick() {
  if (!dialogs_->Confirm(this, "Clear list?")) return;
  list_.Clear();
  ClearInfoPanel();
  preview_->EmptyPlayer();
}

void TMainForm::AddHandedOverFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> usable = paths;
  const std::vector<std::string> refused = TakeOutPathsWithNul(usable);
  list_.AddFilesToList(usable);
  if (refused.empty()) return;
  // Shown with the NUL written out; the rest are counted.
  std::string shown;
  for (const char ch : refused.front())
    shown += ch == '\0' ? std::string("\\0") : std::string(1, ch);
  QString text = QString::fromUtf8(kNulPathRefused) + PathToQString(shown);
  if (refused.size() > 1) text += QStringLiteral(" (and %1 more)").arg(refused.size() - 1);
  lbStatusHint_->setText(text);
}

void TMainForm::AfterDropReorder() {
  // The moved entries are not selected afterwards.
  lvConvFiles_->clearSelection();
}

void TMainForm::PostAnalysisWakeUp() {
  // Called on a worker thread: one wake-up at a time is enough, since each
  // delivery attaches every result that is ready.
  if (analysis_wake_posted_.exchange(true)) return;
  QMetaObject::invokeMethod(
      this, [this] { DeliverAnalyses(); }, Qt::QueuedConnection);
}

void TMainForm::DeliverAnalyses() {
  analysis_wake_posted_ = false;
  list_.DeliverAnalyses();
  UpdateAnalysisProgress();
  StartWhenAnalysed();
}

void TMainForm::UpdateAnalysisProgress() {
  // Shown while files wait for their analysis; a batch counts the files
  // waiting since the progress appeared.
  std::size_t pending = 0;
  if (list_.AnalysesPending()) {
    for (std::size_t row = 0; row < list_.size(); ++row) {
      if (list_.At(row).analysis_pending) ++pending;
    }
  }
  if (pending == 0) {
    analysis_batch_size_ = 0;
    analysis_progress_timer_.stop();
    lbAnalysis_->hide();
    pbAnalysis_->hide();
    return;
  }
  analysis_batch_size_ = std::max(analysis_batch_size_, static_cast<int>(pending));
  pbAnalysis_->setRange(0, analysis_batch_size_);
  pbAnalysis_->setValue(analysis_batch_size_ - static_cast<int>(pending));
  lbAnalysis_->show();
  pbAnalysis_->show();
  if (!analysis_progress_timer_.isActive()) analysis_progress_timer_.start();
}

}  // namespace qs
