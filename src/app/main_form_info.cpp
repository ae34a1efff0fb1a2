// The information panel: the tree of the selected entry's analysis and its
// modifications list, rebuilt by lvConvFilesClick.
#include <QListWidget>
#include <QTreeWidget>

#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "app/main_form.h"
#include "app/preview_area.h"
#include "filters/file.h"
#include "mediainfo/info_tree.h"

namespace qs {
namespace {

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
  // A file that is gone shows an empty tree; the modifications list and the
  // selected file stay as they were.
  if (!list_.SelectEntry(entry.id)) {
    tvFileInfo_->clear();
    shown_entry_ = 0;
    preview_->EmptyPlayer();
    preview_->ShowPicture();
    return;
  }
  shown_entry_ = entry.id;
  ShowModifications(*entry.file);
  tvFileInfo_->clear();
  const QString source = QString::fromStdString(entry.source);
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

void TMainForm::ClearInfoPanel() {
  tvFileInfo_->clear();
  shown_entry_ = 0;
  if (!list_.SelectedFile()) lbFilters_->clear();
}

}  // namespace qs
