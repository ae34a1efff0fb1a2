// The file list on screen (`lvConvFiles`): a report view with grid lines,
// whole-row and multiple selection, no editing in place, drag to reorder and
// drops from a file manager.
//
// Keys: every key press (Delete is the Remove command's shortcut and never
// arrives here) and every key release asks for the information panel to
// follow the selection, so moving through the list with the keyboard keeps
// it current.
#pragma once

#include <QTableView>

namespace qs {

inline constexpr int kStateColumnWidth = 70;
inline constexpr int kSourceColumnWidth = 250;
inline constexpr int kTargetColumnWidth = 250;

class FileListView : public QTableView {
  Q_OBJECT
 public:
  explicit FileListView(QWidget* parent = nullptr);

  // The selected rows, top to bottom.
  std::vector<int> SelectedRows() const;

 signals:
  // A click, a key or the context menu: the panel shows the selection.
  void selectionShown();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void startDrag(Qt::DropActions supported_actions) override;
};

}  // namespace qs
