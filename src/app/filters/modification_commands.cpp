/*
 * Carries out the modification commands on the file list's selected file. The constructor wires
 * each add command and Clear, builds the list box's context menu and double click, and sets
 * availability. Add dispatches by kind to the Edit window, the subtitle file dialog or the kind's
 * own dialog through the shared ModificationDialogs. Once a dialog returns, each path re-checks
 * that the selected file, and for a re-opened member its row, still hold before Confirmed writes
 * the result into the file and the list box. Move, Remove and Clear change the file's list and the
 * box's rows together, because the code takes a box row as the member's index in the file.
 */
#include "app/filters/modification_commands.h"

#include <QAction>
#include <QListWidget>
#include <QMenu>

#include "app/main_form.h"
#include "app/path_text.h"
#include "filelist/file_list.h"

namespace qs {
namespace {

// Gives the new menu item an object name beside its caption and returns it, so the caller can
// connect or hide it.
QAction* AddItem(QMenu* menu, const QString& caption, const char* name) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  return action;
}

// The row of `member` in the file's list, or -1.
int RowOf(cl_File& file, const cl_Filter* member) {
  // Compares addresses row by row until FilterAt gives null. A null `member` therefore gives -1,
  // because the loop stops at the first null before comparing.
  for (std::size_t row = 0; FilterAt(file, row); ++row) {
    if (FilterAt(file, row) == member) return static_cast<int>(row);
  }
  return -1;
}

}  // namespace

ModificationCommands::ModificationCommands(QWidget* window, FileList& files, QListWidget* list_box,
                                           const FilterCommands& commands,
                                           std::shared_ptr<ModificationDialogs> dialogs)
    : QObject(window),
      window_(window),
      files_(files),
      list_box_(list_box),
      dialogs_(dialogs ? std::move(dialogs) : std::make_shared<QtModificationDialogs>()) {
  // The index is cast to FilterKind, so `by_kind` must be ordered by kind code. Null slots get no
  // command, and each non-null one is kept in commands_ for enabling.
  for (std::size_t kind = 0; kind < commands.by_kind.size(); ++kind) {
    QAction* action = commands.by_kind[kind];
    if (!action) continue;
    commands_.push_back(action);
    connect(action, &QAction::triggered, this,
            [this, kind] { Add(static_cast<FilterKind>(kind)); });
  }
  if (commands.clear) {
    commands_.push_back(commands.clear);
    connect(commands.clear, &QAction::triggered, this, &ModificationCommands::Clear);
  }

  // The menu is parented to the list box, which owns it.
  mnFilterslist_ = new QMenu(list_box_);
  mnFilterslist_->setObjectName("mnFilterslist");
  connect(AddItem(mnFilterslist_, "Move Up", "MoveUp1"), &QAction::triggered, this,
          &ModificationCommands::MoveUp);
  connect(AddItem(mnFilterslist_, "Move Down", "MoveDown1"), &QAction::triggered, this,
          &ModificationCommands::MoveDown);
  mnFilterslist_->addSeparator();
  // Kept hidden: the list's modifications go to one file at a time.
  AddItem(mnFilterslist_, "Set For All Files", "SetForAllFiles1")->setVisible(false);
  AddItem(mnFilterslist_, "Save As Preset", "SaveAsPreset1")->setVisible(false);
  QMenu* load = mnFilterslist_->addMenu("Load From Preset");
  load->addAction("<none>");
  load->menuAction()->setVisible(false);
  mnFilterslist_->addSeparator();
  connect(AddItem(mnFilterslist_, "Remove", "mnRemove2"), &QAction::triggered, this,
          &ModificationCommands::Remove);
  connect(AddItem(mnFilterslist_, "Clear", "mnClear2"), &QAction::triggered, this,
          &ModificationCommands::Clear);

  list_box_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The requested position is in the viewport's coordinates, so it is mapped through the viewport
  // to a global point for popup.
  connect(list_box_, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
    mnFilterslist_->popup(list_box_->viewport()->mapToGlobal(position));
  });
  connect(list_box_, &QListWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
  // Until a file is selected, every command and menu item starts disabled.
  UpdateAvailability();
}

bool ModificationCommands::UpdateAvailability() {
  const bool available = files_.SelectedFile() != nullptr;
  for (QAction* action : commands_) action->setEnabled(available);
  // The menu's actions include the hidden items and the submenu's action, so those follow
  // availability too.
  for (QAction* action : mnFilterslist_->actions()) action->setEnabled(available);
  return available;
}

int ModificationCommands::SelectedRow() const {
  const QListWidgetItem* item = list_box_->currentItem();
  // A current item that is not selected counts as no row, so row commands act only on a visibly
  // selected row.
  if (!item || !item->isSelected()) return -1;
  return list_box_->row(item);
}

EditSource ModificationCommands::SourceOf(const cl_File& file) const {
  // The file's edit, when there is one, is copied into the source, so the dialog gets its own
  // copy.
  EditSource source{file.file_name, FrameCount(file), std::nullopt};
  if (file.edit) source.edit = *file.edit;
  return source;
}

void ModificationCommands::Add(FilterKind kind) {
  // The subcommands dereference SelectedFile without checking, so this guard is what protects
  // them.
  if (!files_.SelectedFile()) return;
  if (kind == FilterKind::kEdit) {
    EditCommand();
  } else if (kind == FilterKind::kSubtitle) {
    AddSubtitles();
  } else {
    AddWithDialog(kind);
  }
}

void ModificationCommands::AddWithDialog(FilterKind kind) {
  std::unique_ptr<cl_Filter> filter = MakeFilter(kind);
  // The new member is marked new while the dialog shows it; Confirmed clears the mark before
  // appending.
  filter->is_new = 1;
  cl_File& file = *files_.SelectedFile();
  std::optional<cl_Filter> result = dialogs_->Edit(window_, *filter, SourceOf(file));
  // The list may have changed while the dialog was open; the member goes to
  // the file selected now.
  if (!result || !files_.SelectedFile()) return;
  Confirmed(*files_.SelectedFile(), *result, nullptr);
}

void ModificationCommands::EditCommand() {
  cl_File& file = *files_.SelectedFile();
  // The edit is re-opened only when the box shows a row reading exactly "Edit". Otherwise a fresh
  // edit is built and appended, even if file.edit is set.
  const bool shows_edit = !list_box_->findItems("Edit", Qt::MatchExactly).isEmpty();
  cl_Filter* member = shows_edit ? file.edit : nullptr;
  // For a new edit this gives -1, which Confirmed ignores.
  const int row = RowOf(file, member);
  cl_Filter edit;
  if (member) {
    edit = *member;
    edit.is_new = 0;
  } else {
    edit = *MakeFilter(FilterKind::kEdit);
    // A new edit starts with a frame step of 1.
    edit.frame_step = 1;
    edit.is_new = 1;
  }
  std::optional<cl_Filter> result = dialogs_->Edit(window_, edit, SourceOf(file));
  // The result is dropped when another file became selected while the dialog was open.
  if (!result || files_.SelectedFile() != &file) return;
  if (member && file.edit != member) return;  // removed meanwhile
  Confirmed(file, *result, member, row);
}

void ModificationCommands::AddSubtitles() {
  std::optional<std::string> path =
      dialogs_->ChooseSubtitle(window_, FolderOfPath(files_.SelectedFile()->file_name));
  if (!path || !files_.SelectedFile()) return;
  cl_Filter subtitle = *MakeFilter(FilterKind::kSubtitle);
  subtitle.is_new = 1;
  subtitle.subtitle_file = *path;
  // No dialog composes the description here, so it is composed before the member is confirmed.
  subtitle.description = ComposeDescription(subtitle);
  Confirmed(*files_.SelectedFile(), subtitle, nullptr);
}

// OK of a dialog: a new member is appended with its text; a re-opened one
// takes the values in place and its own row the new text.
void ModificationCommands::Confirmed(cl_File& file, const cl_Filter& result, cl_Filter* member,
                                     int row) {
  // A new member is stored as a copy owned by the file and gets a row at the end of the box,
  // matching its place at the end of the file's list.
  if (!member) {
    auto appended = std::make_unique<cl_Filter>(result);
    appended->is_new = 0;
    AppendFilter(file, std::move(appended));
    list_box_->addItem(QString::fromStdString(result.description));
    return;
  }
  *member = result;
  member->is_new = 0;
  if (QListWidgetItem* item = list_box_->item(row))
    item->setText(QString::fromStdString(result.description));
}

void ModificationCommands::OpenSelected() {
  cl_File* file = files_.SelectedFile();
  const int row = SelectedRow();
  if (!file || row < 0) return;
  cl_Filter* member = FilterAt(*file, static_cast<std::size_t>(row));
  if (!member) return;
  // The mark is cleared before either dialog sees the member.
  member->is_new = 0;
  if (member->kind == FilterKind::kSubtitle) {
    std::optional<std::string> path =
        dialogs_->ChooseSubtitle(window_, FolderOfPath(file->file_name));
    // The result is dropped when the selection moved or the row no longer holds the same member.
    if (!path || files_.SelectedFile() != file || FilterAt(*file, row) != member) return;
    cl_Filter changed = *member;
    changed.subtitle_file = *path;
    changed.description = ComposeDescription(changed);
    Confirmed(*file, changed, member, row);
    return;
  }
  std::optional<cl_Filter> result = dialogs_->Edit(window_, *member, SourceOf(*file));
  // The member must still be there: the list cannot change under a modal
  // dialog, but a stop of the program can.
  if (!result || files_.SelectedFile() != file || FilterAt(*file, row) != member) return;
  Confirmed(*file, *result, member, row);
}

void ModificationCommands::MoveUp() {
  cl_File* file = files_.SelectedFile();
  const int row = SelectedRow();
  // Row 0 cannot move up. The box follows only after the file's move succeeds, so a refused move
  // changes neither. For example, row 2 is taken out, inserted at 1, and made current so the
  // selection stays on it.
  if (!file || row < 1 || row >= list_box_->count()) return;
  if (!MoveFilterUp(*file, static_cast<std::size_t>(row))) return;
  list_box_->insertItem(row - 1, list_box_->takeItem(row));
  list_box_->setCurrentRow(row - 1);
}

void ModificationCommands::MoveDown() {
  cl_File* file = files_.SelectedFile();
  const int row = SelectedRow();
  // The last row cannot move down: with 4 rows, row 3 gives 4 >= 4.
  if (!file || row < 0 || row + 1 >= list_box_->count()) return;
  if (!MoveFilterDown(*file, static_cast<std::size_t>(row))) return;
  list_box_->insertItem(row + 1, list_box_->takeItem(row));
  list_box_->setCurrentRow(row + 1);
}

void ModificationCommands::Remove() {
  const int row = SelectedRow();
  if (row < 0) return;
  // takeItem hands the item back to the caller, hence the delete. The box's row goes even without
  // a selected file; the file's member goes only when there is one.
  delete list_box_->takeItem(row);
  if (cl_File* file = files_.SelectedFile()) RemoveFilter(*file, static_cast<std::size_t>(row));
}

void ModificationCommands::Clear() {
  list_box_->clear();
  // The file's list is cleared only when a file is selected; the box is cleared either way.
  if (cl_File* file = files_.SelectedFile()) ClearFilters(*file);
}

}  // namespace qs
