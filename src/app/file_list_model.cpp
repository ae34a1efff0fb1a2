/*
 * Presents a FileList as a three-column Qt table model and keeps views in step by observing the
 * list. The list calls this model's Before and After hooks around inserts, removals and reorders,
 * and the model turns them into Qt's row notifications, layout changes and dataChanged signals. A
 * drag of rows carries their entry ids in kRowsMimeType and ends in FileList::Reorder, while a
 * drop of URLs adds the local files among them. The model registers as an observer in its
 * constructor and unregisters in its destructor, so the list must outlive the model.
 */
#include "app/file_list_model.h"
#include "app/path_text.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <unordered_map>

namespace qs {
namespace {

QString FromUtf8(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

FileListModel::FileListModel(FileList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {
  list_.AddObserver(this);
}

FileListModel::~FileListModel() {
  list_.RemoveObserver(this);
}

EntryId FileListModel::EntryAt(int row) const {
  // Returns 0 for a row outside the list.
  if (row < 0 || static_cast<std::size_t>(row) >= list_.size()) return 0;
  return list_.At(static_cast<std::size_t>(row)).id;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent index has no rows, as Qt expects of a table model.
  return parent.isValid() ? 0 : static_cast<int>(list_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<std::size_t>(index.row()) >= list_.size()) return {};
  const FileListEntry& entry = list_.At(static_cast<std::size_t>(index.row()));
  // The tooltip and accessible text are the same as the displayed text, so a long path that is cut
  // off in its column can still be read in full.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
    switch (index.column()) {
      case kStateColumn:
        return FromUtf8(EntryStatusText(entry.status));
      case kSourceColumn:
        return PathToQString(entry.source);
      case kTargetColumn:
        return PathToQString(entry.target);
    }
  }
  return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kStateColumn:
      return QStringLiteral("State");
    case kSourceColumn:
      return QStringLiteral("Source File");
    case kTargetColumn:
      return QStringLiteral("Target File");
  }
  return {};
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
  // The invalid index stands for the empty area below the rows, which accepts drops only, so files
  // can be dropped onto an empty list.
  if (!index.isValid()) return Qt::ItemIsDropEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList FileListModel::mimeTypes() const {
  return {QString::fromLatin1(kRowsMimeType), QStringLiteral("text/uri-list")};
}

QMimeData* FileListModel::mimeData(const QModelIndexList& indexes) const {
  std::vector<int> rows;
  for (const QModelIndex& index : indexes) rows.push_back(index.row());
  // The view passes one index for each selected cell, so a row selected across three columns
  // arrives three times. The rows are sorted and deduplicated, and their ids are then written in
  // row order.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  QByteArray bytes;
  QDataStream stream(&bytes, QIODevice::WriteOnly);
  // Entry ids are carried instead of row numbers, so the drop refers to entries and not to
  // positions.
  for (int row : rows) stream << static_cast<quint64>(EntryAt(row));
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kRowsMimeType), bytes);
  return data;
}

Qt::DropActions FileListModel::supportedDropActions() const {
  // Move, copy and link are all accepted. A row drag ignores the action, and a URL drop only reads
  // the URLs.
  return Qt::MoveAction | Qt::CopyAction | Qt::LinkAction;
}

bool FileListModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int, int,
                                    const QModelIndex&) const {
  // Anything dragged over the list is accepted; a drop without files or
  // rows simply adds nothing.
  return data != nullptr;
}

std::vector<std::string> FileListModel::DroppedLocalFiles(const QMimeData* data) {
  std::vector<std::string> paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (!url.isLocalFile()) continue;  // remote locations are no source files
    // The URL's own bytes: a name that is not UTF-8 stays as it is on disk.
    const QByteArray path =
        QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    paths.emplace_back(path.constData(), static_cast<std::size_t>(path.size()));
  }
  return paths;
}

bool FileListModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                 const QModelIndex& parent) {
  if (!data) return false;
  if (data->hasFormat(QString::fromLatin1(kRowsMimeType))) {
    QByteArray bytes = data->data(QString::fromLatin1(kRowsMimeType));
    QDataStream stream(&bytes, QIODevice::ReadOnly);
    std::vector<EntryId> dragged;
    while (!stream.atEnd()) {
      quint64 id = 0;
      stream >> id;
      // A truncated or malformed payload stops the reading, and the ids read so far are still
      // reordered.
      if (stream.status() != QDataStream::Ok) break;
      dragged.push_back(id);
    }
    // The entry under the pointer, or none below the last entry.
    std::optional<EntryId> target;
    // A drop onto an item comes with that item as `parent`; a drop between items comes with `row`
    // and an invalid parent. A drop below the last row gives -1 and leaves the target empty.
    const int target_row = parent.isValid() ? parent.row() : row;
    if (target_row >= 0 && static_cast<std::size_t>(target_row) < list_.size()) {
      target = EntryAt(target_row);
    }
    list_.Reorder(dragged, target);
    // rowsReordered is emitted after Reorder returns. A row drop returns true even when no id was
    // read.
    emit rowsReordered();
    return true;
  }
  const std::vector<std::string> paths = DroppedLocalFiles(data);
  // The paths are passed on even when the list of paths is empty; the return value tells whether
  // any local file was dropped.
  list_.AddFilesToList(paths);
  return !paths.empty();
}

void FileListModel::BeforeInsert(std::size_t first_row, std::size_t count) {
  // Announces rows first_row through first_row + count - 1. For example, 3 rows added at row 5
  // announce rows 5 to 7.
  beginInsertRows({}, static_cast<int>(first_row), static_cast<int>(first_row + count - 1));
}

void FileListModel::AfterInsert(std::size_t, std::size_t) {
  endInsertRows();
}

void FileListModel::BeforeRemove(std::size_t first_row, std::size_t count) {
  beginRemoveRows({}, static_cast<int>(first_row), static_cast<int>(first_row + count - 1));
}

void FileListModel::AfterRemove(std::size_t, std::size_t) {
  endRemoveRows();
}

void FileListModel::BeforeReorder() {
  emit layoutAboutToBeChanged();
  // Persistent indexes, such as the selection and the current item, are saved together with the
  // entry id at their row, because Reorder moves rows.
  persistent_before_reorder_ = persistentIndexList();
  ids_before_reorder_.clear();
  for (const QModelIndex& index : persistent_before_reorder_) {
    ids_before_reorder_.push_back(EntryAt(index.row()));
  }
}

void FileListModel::AfterReorder() {
  QModelIndexList moved;
  moved.reserve(persistent_before_reorder_.size());
  for (qsizetype i = 0; i < persistent_before_reorder_.size(); ++i) {
    const QModelIndex& old = persistent_before_reorder_[i];
    const auto row = list_.RowOf(ids_before_reorder_[static_cast<std::size_t>(i)]);
    // Each saved index moves to the new row of its entry and keeps its column; an entry that is no
    // longer in the list gets an invalid index.
    moved.push_back(row ? index(static_cast<int>(*row), old.column()) : QModelIndex());
  }
  changePersistentIndexList(persistent_before_reorder_, moved);
  persistent_before_reorder_.clear();
  ids_before_reorder_.clear();
  emit layoutChanged();
}

void FileListModel::EntryChanged(std::size_t row, EntryField field) {
  const int r = static_cast<int>(row);
  switch (field) {
    case EntryField::State:
      emit dataChanged(index(r, kStateColumn), index(r, kStateColumn));
      break;
    case EntryField::Target:
      emit dataChanged(index(r, kTargetColumn), index(r, kTargetColumn));
      break;
    case EntryField::Checked:
      break;  // not shown
    case EntryField::Analysis:
      // Analysis has no column of its own; the signal carries the entry id rather than the row.
      emit analysisArrived(list_.At(row).id);
      break;
  }
}

}  // namespace qs
