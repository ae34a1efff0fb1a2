// The modification commands of the main window: the add commands of the
// Filters button's menu and the file list's context menu, the Modifications
// List `lbFilters` with its context menu and double click.
//
// Every command works on the file list's selected file; while there is none
// (no entry clicked yet, or its entry was removed) the commands do nothing.
// Changes of a file's list go through the operations of cl_File; the shown
// texts follow the rules of those operations (a re-opened entry updates the
// first shown text equal to its old description).
//
// Threads: main thread only.
#pragma once

#include <QObject>
#include <memory>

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
  void Confirmed(cl_File& file, const cl_Filter& result, cl_Filter* member);
  int SelectedRow() const;
  EditSource SourceOf(const cl_File& file) const;

  QWidget* window_;
  FileList& files_;
  QListWidget* list_box_;
  std::shared_ptr<ModificationDialogs> dialogs_;
  QMenu* mnFilterslist_ = nullptr;
};

}  // namespace qs
