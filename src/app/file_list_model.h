// The file list as a Qt item model: three columns ("State", "Source File",
// "Target File") over the FileList's own rows. It holds no copy of the list;
// it reads the entries when the view asks and turns the list's change
// notifications into the model's signals.
//
// Drag and drop: rows dragged inside the view are reordered by the list's
// Reorder (the dragged rows are the selected ones); local files dropped from
// a file manager (text/uri-list) are added, in the order delivered. Folders
// dropped are not searched: they become "Not found" entries.
//
// Threads: main thread only, like the FileList it observes. The list must
// outlive the model.
#pragma once

#include <QAbstractTableModel>
#include <QStringList>
#include <optional>
#include <vector>

#include "filelist/file_list.h"

namespace qs {

class FileListModel : public QAbstractTableModel, public FileListObserver {
  Q_OBJECT
 public:
  enum Column { kStateColumn = 0, kSourceColumn = 1, kTargetColumn = 2, kColumnCount = 3 };
  // The MIME type of rows dragged inside the list: their entry ids.
  static constexpr const char* kRowsMimeType = "application/x-qova-strandel-entries";

  explicit FileListModel(FileList& list, QObject* parent = nullptr);
  ~FileListModel() override;

  FileList& list() const { return list_; }
  EntryId EntryAt(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDropActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

  // The paths of the local files in a drop from outside, in order.
  static std::vector<std::string> DroppedLocalFiles(const QMimeData* data);

 signals:
  // Internal rows were moved by a drop.
  void rowsReordered();
  // An entry's analysis arrived.
  void analysisArrived(EntryId id);
  // The file list's selected file changed (to another file or to none).
  void selectedFileChanged();

 private:
  // FileListObserver
  void BeforeInsert(std::size_t first_row, std::size_t count) override;
  void AfterInsert(std::size_t first_row, std::size_t count) override;
  void BeforeRemove(std::size_t first_row, std::size_t count) override;
  void AfterRemove(std::size_t first_row, std::size_t count) override;
  void BeforeReorder() override;
  void AfterReorder() override;
  void EntryChanged(std::size_t row, EntryField field) override;
  void SelectedFileChanged() override { emit selectedFileChanged(); }

  FileList& list_;
  // Rows and ids captured before a reorder, to move persistent indexes.
  std::vector<EntryId> ids_before_reorder_;
  QModelIndexList persistent_before_reorder_;
};

}  // namespace qs
