// The information panel: the tree of the selected entry's analysis and its
// modifications list, rebuilt by lvConvFilesClick.
#include <QLabel>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <algorithm>

#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "app/filters/modification_commands.h"
#include "app/main_form.h"
#include "app/path_text.h"
#include "app/preview_area.h"
#include "filters/file.h"
#include "mediainfo/info_tree.h"

namespace qs {
namespace {

// Items no wider than the list's visible width, so that their text is
// elided rather than scrolled.
class ViewWidthDelegate : public QStyledItemDelegate {
 public:
  explicit ViewWidthDelegate(QListWidget* list) : QStyledItemDelegate(list), list_(list) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(std::min(size.width(), list_->viewport()->width()));
    return size;
  }

 private:
  QListWidget* list_;
};

void AddNodes(const std::vector<InfoNode>& nodes, QTreeWidgetItem* parent, QTreeWidget* tree) {
  for (const InfoNode& node : nodes) {
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
    item->setText(0, QString::fromStdString(node.text));
    AddNodes(node.children, item, tree);
    item->setExpanded(node.expanded);
  }
}

}  // namespace

void TMainForm::lvConvFilesClick() {
  const std::vector<int> rows = lvConvFiles_->SelectedRows();
  if (rows.empty()) return;
  const FileListEntry& entry = list_.At(static_cast<std::size_t>(rows.front()));
  // A file that is gone shows an empty tree and its own modifications,
  // which cannot be changed while the file is missing: no other file's
  // stay on show for a command to change.
  if (!list_.SelectEntry(entry.id)) {
    list_.DeselectFile();
    tvFileInfo_->clear();
    shown_entry_ = 0;
    ShowModifications(*entry.file);
    preview_->EmptyPlayer();
    preview_->ShowPicture();
    ModificationsAvailabilityChanged();
    lbStatusHint_->setText(kMissingFileHint);
    return;
  }
  shown_entry_ = entry.id;
  ShowModifications(*entry.file);
  tvFileInfo_->clear();
  const QString source = PathToQString(entry.source);
  preview_->LoadEntry(source, !converting_source_.isEmpty() && source == converting_source_);
  ShowInfoTree(*entry.file);
}

void TMainForm::ShowModifications(const cl_File& file) {
  lbFilters_->clear();
  for (const std::string& text : FilterDescriptions(file)) {
    lbFilters_->addItem(QString::fromStdString(text));
  }
}

void TMainForm::ShowInfoTree(const cl_File& file) {
  tvFileInfo_->clear();
  AddNodes(BuildInfoTree(file.info), nullptr, tvFileInfo_);
  if (QTreeWidgetItem* first = tvFileInfo_->topLevelItem(0)) {
    first->setExpanded(true);
    tvFileInfo_->setCurrentItem(first);
  }
}

void TMainForm::OnAnalysisArrived(EntryId id) {
  // An entry shown before its analysis was done shows it when it comes.
  if (id != shown_entry_) return;
  const FileListEntry* entry = list_.Find(id);
  if (entry) ShowInfoTree(*entry->file);
}

void TMainForm::ModificationsAvailabilityChanged() {
  if (modifications_->UpdateAvailability()) {
    const QString shown = lbStatusHint_->text();
    if (shown == kClickAFileHint || shown == kMissingFileHint) lbStatusHint_->clear();
    return;
  }
  lbStatusHint_->setText(kClickAFileHint);
}

void TMainForm::MakeModificationsListElide() {
  // Long entries (a subtitle's or picture's path) are cut in the middle to
  // the list's width, and the whole text is their tooltip.
  lbFilters_->setTextElideMode(Qt::ElideMiddle);
  lbFilters_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lbFilters_->setItemDelegate(new ViewWidthDelegate(lbFilters_));
  auto tooltips = [this](int first, int last) {
    for (int row = first; row <= last && row < lbFilters_->count(); ++row) {
      QListWidgetItem* item = lbFilters_->item(row);
      if (item && item->toolTip() != item->text()) item->setToolTip(item->text());
    }
  };
  connect(lbFilters_->model(), &QAbstractItemModel::rowsInserted, this,
          [tooltips](const QModelIndex&, int first, int last) { tooltips(first, last); });
  connect(lbFilters_->model(), &QAbstractItemModel::dataChanged, this,
          [tooltips](const QModelIndex& first, const QModelIndex& last) {
            tooltips(first.row(), last.row());
          });
}

void TMainForm::ClearInfoPanel() {
  tvFileInfo_->clear();
  shown_entry_ = 0;
  if (!list_.SelectedFile()) lbFilters_->clear();
}

}  // namespace qs
