// The modification commands of the main window: the add commands of the
// Filters button's menu and the file list's context menu, the Modifications
// List `lbFilters` with its context menu and double click.
//
// Every command works on the file list's selected file, the file of the
// entry on show; while there is none (no entry clicked yet, its entry was
// removed, or its file is missing) the commands are disabled. Changes of a
// file's list go through the operations of cl_File; a re-opened member
// relabels its own row, whatever other rows read the same.
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "app/filters/modification_dialogs.h"
#include "filters/file.h"

class QAction;
class QListWidget;
class QMenu;
class QWidget;

namespace qs {

class FileList;
struct FilterCommands;

class ModificationCommands : public QObject {
  Q_OBJECT
 public:
  // Connects and enables `commands` and gives `list_box` its context menu
  // and double click. `window` parents the dialogs.
  ModificationCommands(QWidget* window, FileList& files, QListWidget* list_box,
                       const FilterCommands& commands,
                       std::shared_ptr<ModificationDialogs> dialogs);

  QMenu* list_menu() const { return mnFilterslist_; }

  // Enables the commands exactly while there is a selected file; true when
  // they are enabled.
  bool UpdateAvailability();

  // The add command of `kind` ("Edit" re-opens the file's edit, "Add
  // Subtitles" asks for a file).
  void Add(FilterKind kind);
  // lbFiltersListBoxDblClick on the selected entry.
  void OpenSelected();
  void MoveUp();
  void MoveDown();
  void Remove();
  void Clear();

 private:
  void AddWithDialog(FilterKind kind);
  void EditCommand();
  void AddSubtitles();
  // `row`: the re-opened member's row; ignored for a new one.
  void Confirmed(cl_File& file, const cl_Filter& result, cl_Filter* member, int row = -1);
  int SelectedRow() const;
  EditSource SourceOf(const cl_File& file) const;

  QWidget* window_;
  FileList& files_;
  QListWidget* list_box_;
  std::shared_ptr<ModificationDialogs> dialogs_;
  std::vector<QAction*> commands_;  // the add commands and Clear
  QMenu* mnFilterslist_ = nullptr;
};

}  // namespace qs
