/*
 * Implements the real modification windows. Edit takes the dialog for the member's kind, made on
 * first use and reused afterwards, loads the member into it (with the file's frames for the Edit
 * and logo windows), runs it modally and returns its Result on OK. ChooseSubtitle runs a one-off
 * file dialog that accepts only existing files and offers the supported subtitle types first.
 */
#include "app/filters/modification_dialogs.h"

#include <QFileDialog>
#include <QStringList>

#include "app/filters/edit_window.h"
#include "app/filters/filter_dialog.h"
#include "app/filters/logo_window.h"
#include "app/path_text.h"

namespace qs {

QStringList SubtitleFileFilters() {
  return {"Supported Formats (*.sub *.srt *.ssa *.ass *.psb *.smi)", "All files (*)"};
}

std::optional<cl_Filter> QtModificationDialogs::Edit(QWidget* parent, const cl_Filter& filter,
                                                     const EditSource& source) {
  // The slot is a QPointer, so a window that was destroyed reads null and is made anew. A kind
  // with no dialog returns nothing and leaves the slot null.
  QPointer<QDialog>& window = windows_[filter.kind];
  if (!window) {
    if (filter.kind == FilterKind::kEdit)
      window = new EditWindow(parent);
    else if (filter.kind == FilterKind::kLogo)
      window = new LogoWindow(parent);
    else if (HasFilterDialog(filter.kind))
      window = new FilterDialog(filter.kind, parent);
    else
      return std::nullopt;
  }
  // qobject_cast tells the window types apart; any window that is neither an Edit nor a logo
  // window is taken as a FilterDialog.
  if (auto* edit = qobject_cast<EditWindow*>(window.data())) {
    edit->Load(filter, source);
    if (edit->exec() != QDialog::Accepted) return std::nullopt;
    return edit->Result();
  }
  if (auto* logo = qobject_cast<LogoWindow*>(window.data())) {
    logo->Load(filter, source);
    if (logo->exec() != QDialog::Accepted) return std::nullopt;
    return logo->Result();
  }
  auto* dialog = qobject_cast<FilterDialog*>(window.data());
  dialog->Load(filter);
  if (dialog->exec() != QDialog::Accepted) return std::nullopt;
  return dialog->Result();
}

std::optional<std::string> QtModificationDialogs::ChooseSubtitle(QWidget* parent,
                                                                 const QString& folder) {
  QFileDialog dialog(parent, "Open file", folder);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(SubtitleFileFilters());
  // The dialog starts with the supported-formats filter selected.
  dialog.selectNameFilter(SubtitleFileFilters().front());
  // Cancel, or no file selected, gives nothing; otherwise the first selected path is converted
  // with PathFromQString.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return PathFromQString(dialog.selectedFiles().front());
}

}  // namespace qs
