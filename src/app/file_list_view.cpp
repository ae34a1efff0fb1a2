#include "app/file_list_view.h"

#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <algorithm>

namespace qs {

FileListView::FileListView(QWidget* parent) : QTableView(parent) {
  setObjectName("lvConvFiles");
  setAccessibleName("File list");
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(true);
  setAcceptDrops(true);
  setDropIndicatorShown(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  // A drop lands on the entry under the pointer: the moved entries go
  // before it.
  setDragDropOverwriteMode(true);
  setDefaultDropAction(Qt::MoveAction);
  setWordWrap(false);
  setTabKeyNavigation(false);
  setContextMenuPolicy(Qt::CustomContextMenu);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(true);
  QFont list_font("Arial");
  list_font.setPixelSize(14);
  setFont(list_font);
  verticalHeader()->setDefaultSectionSize(QFontMetrics(list_font).height() + 6);
}

std::vector<int> FileListView::SelectedRows() const {
  std::vector<int> rows;
  if (!selectionModel()) return rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

void FileListView::keyPressEvent(QKeyEvent* event) {
  // Delete never gets here: it is the Remove command's shortcut in the list.
  QTableView::keyPressEvent(event);
  emit selectionShown();
}

void FileListView::keyReleaseEvent(QKeyEvent* event) {
  QTableView::keyReleaseEvent(event);
  if (!event->isAutoRepeat()) emit selectionShown();
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
  QTableView::mouseReleaseEvent(event);
  emit selectionShown();
}

void FileListView::startDrag(Qt::DropActions) {
  // The list reorders itself on the drop; nothing is removed here
  // afterwards, whatever the drop reports.
  const QModelIndexList indexes = selectionModel()->selectedRows();
  if (indexes.isEmpty() || !model()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(model()->mimeData(indexes));
  drag->exec(Qt::MoveAction);
}

}  // namespace qs
