// Menus, toolbar, the file list's context menu and the keyboard shortcuts.
// Captions are exact, trailing blanks included.
#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "app/artwork.h"
#include "app/file_list_view.h"
#include "app/main_form.h"
#include "app/preview_area.h"
#include "filters/filter.h"

namespace qs {
namespace {

QAction* MakeAction(const QString& caption, const char* name, QObject* parent,
                    const QKeySequence& shortcut = {}) {
  auto* action = new QAction(caption, parent);
  action->setObjectName(name);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  return action;
}

// The filter commands, in menu order. A kind of -1 is a separator.
struct FilterMenuItem {
  const char* caption;
  const char* name;
  int kind;
};
constexpr FilterMenuItem kMainFilterItems[] = {
    {"Edit", "mnEdit1", static_cast<int>(FilterKind::kEdit)},
    {"Add Logo", "mnAddLogo1", static_cast<int>(FilterKind::kLogo)},
    {"Add Subtitles", "mnAddSubtitles1", static_cast<int>(FilterKind::kSubtitle)},
    {"Deinterlace", "mnDeinterlace1", static_cast<int>(FilterKind::kDeinterlace)},
    {"Denoise", "mnDenoise1", static_cast<int>(FilterKind::kDenoise)},
};
constexpr FilterMenuItem kOtherFilterItems[] = {
    {"Blur", "mnBlur1", static_cast<int>(FilterKind::kBlur)},
    {"Sharpen", "mnSharpen1", static_cast<int>(FilterKind::kSharpen)},
    {"Flip", "mnFlip1", static_cast<int>(FilterKind::kFlip)},
    {"Greyscale", "mnGreyscale1", static_cast<int>(FilterKind::kGreyscale)},
    {"Padding", "mnPadding1", static_cast<int>(FilterKind::kPadding)},
    {"FadeIn/FadeOut", "mnFadeInOut1", static_cast<int>(FilterKind::kFadeInOut)},
    {"Reverse", "mnReverse1", static_cast<int>(FilterKind::kReverse)},
    {"Rotate", "mnRotate1", static_cast<int>(FilterKind::kRotate)},
    {"AutoCrop", "mnAutoCrop1", static_cast<int>(FilterKind::kAutoCrop)},
    {nullptr, nullptr, -1},
    {"Anime UnDup", "mnAnimeUnDup1", static_cast<int>(FilterKind::kAnimeUnDup)},
    {"Anime Smooth", "mnAnimeSmooth1", static_cast<int>(FilterKind::kAnimeSmooth)},
    {"Anime Sharpen", "mnAnimeSharpen1", static_cast<int>(FilterKind::kAnimeSharpen)},
};

// Adds the filter commands (both menus share the same actions).
void AddFilterItems(QMenu* menu, const FilterCommands& commands) {
  for (const FilterMenuItem& item : kMainFilterItems) {
    menu->addAction(commands.by_kind[static_cast<std::size_t>(item.kind)]);
  }
  QMenu* other = menu->addMenu("Add Other Filter");
  for (const FilterMenuItem& item : kOtherFilterItems) {
    if (item.kind < 0) {
      other->addSeparator();
    } else {
      other->addAction(commands.by_kind[static_cast<std::size_t>(item.kind)]);
    }
  }
}

// Shows a menu's title in the menu bar as soon as the menu gets an item.
class ShowMenuWhenFilled : public QObject {
 public:
  explicit ShowMenuWhenFilled(QMenu* menu) : QObject(menu) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ActionAdded) {
      static_cast<QMenu*>(watched)->menuAction()->setVisible(true);
    }
    return false;
  }
};

}  // namespace

void TMainForm::CreateActions() {
  actAddFiles_ = MakeAction("Add Files ", "AddFiles1", this, QKeySequence(Qt::CTRL | Qt::Key_O));
  actAddFolder_ = MakeAction("Add Folder", "AddFolder1", this, QKeySequence(Qt::CTRL | Qt::Key_F));
  actLoadList_ =
      MakeAction("Load from List     ", "LoadfromList1", this, QKeySequence(Qt::CTRL | Qt::Key_L));
  actSaveList_ =
      MakeAction("Save to List ", "SavetoList1", this, QKeySequence(Qt::CTRL | Qt::Key_S));
  actExit_ = MakeAction("Exit", "Exit1", this);
  actRemove_ = MakeAction("Remove", "Remove1", this, QKeySequence(Qt::Key_Delete));
  // Delete removes entries when pressed in the list, not in a text box or
  // the modifications list.
  actRemove_->setShortcutContext(Qt::WidgetShortcut);
  actClear_ = MakeAction("Clear          ", "Clear1", this, QKeySequence(Qt::CTRL | Qt::Key_Q));
  actShowLog_ =
      MakeAction("Show log", "actShowLog", this, QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));
  addAction(actShowLog_);  // no menu item; the shortcut works in the whole window
  actPlay_ = MakeAction("Play", "mnPlay", this);

  connect(actAddFiles_, &QAction::triggered, this, &TMainForm::AddFilesClick);
  connect(actAddFolder_, &QAction::triggered, this, &TMainForm::AddFolderClick);
  connect(actLoadList_, &QAction::triggered, this, &TMainForm::LoadListClick);
  connect(actSaveList_, &QAction::triggered, this, &TMainForm::SaveListClick);
  connect(actExit_, &QAction::triggered, this, &QWidget::close);
  connect(actRemove_, &QAction::triggered, this, &TMainForm::RemoveClick);
  connect(actClear_, &QAction::triggered, this, &TMainForm::ClearClick);
  connect(actShowLog_, &QAction::triggered, this, &TMainForm::actShowLogExecute);
  connect(actPlay_, &QAction::triggered, this, [this] {
    // The entry is shown afresh first; the entry being converted stays
    // unloaded, and the player then plays what it held behind the picture.
    lvConvFilesClick();
    preview_->Play();
  });

  // The modification commands: in place, disabled until the modification
  // commands connect them.
  filter_commands_.by_kind.assign(kFilterKindCount, nullptr);
  auto make_filter_action = [this](const FilterMenuItem& item) {
    if (item.kind < 0) return;
    QAction* action = MakeAction(item.caption, item.name, this);
    action->setEnabled(false);
    filter_commands_.by_kind[static_cast<std::size_t>(item.kind)] = action;
  };
  for (const FilterMenuItem& item : kMainFilterItems) make_filter_action(item);
  for (const FilterMenuItem& item : kOtherFilterItems) make_filter_action(item);
  filter_commands_.clear = MakeAction("Clear", "mnFiltersClear", this);
  filter_commands_.clear->setEnabled(false);
}

void TMainForm::CreateMenus() {
  mnFile_ = menuBar()->addMenu("File");
  mnFile_->setObjectName("mnFile");
  mnFile_->addAction(actAddFiles_);
  mnFile_->addAction(actAddFolder_);
  mnFile_->addAction(actLoadList_);
  mnFile_->addAction(actSaveList_);
  mnFile_->addSeparator();
  mnFile_->addAction(actExit_);

  mnEdit_ = menuBar()->addMenu("Edit");
  mnEdit_->setObjectName("mnEditMenu");
  mnEdit_->addAction(actRemove_);
  mnEdit_->addAction(actClear_);

  // The window options, "On Completion" and "Priority" go here; the help
  // commands into "Help". A menu shows once it has items.
  mnSettings_ = menuBar()->addMenu("Settings");
  mnSettings_->setObjectName("mnSettings");
  mnHelp_ = menuBar()->addMenu("Help");
  mnHelp_->setObjectName("mnHelp");
  for (QMenu* menu : {mnSettings_, mnHelp_}) {
    menu->menuAction()->setVisible(false);
    menu->installEventFilter(new ShowMenuWhenFilled(menu));
  }

  // The toolbar's "Add" menu.
  mnAdd_ = new QMenu(this);
  mnAdd_->setObjectName("mnAdd");
  QAction* add_files = mnAdd_->addAction("Add Files");
  QAction* add_folder = mnAdd_->addAction("Add Folder");
  connect(add_files, &QAction::triggered, this, &TMainForm::AddFilesClick);
  connect(add_folder, &QAction::triggered, this, &TMainForm::AddFolderClick);

  // The Filters button's menu.
  mnFilters_ = new QMenu(this);
  mnFilters_->setObjectName("mnFilters");
  AddFilterItems(mnFilters_, filter_commands_);
  mnFilters_->addSeparator();
  mnFilters_->addAction(filter_commands_.clear);

  // The file list's context menu.
  mnTable_ = new QMenu(this);
  mnTable_->setObjectName("mnTable");
  mnTable_->addAction(actPlay_);
  mnTable_->addSeparator();
  AddFilterItems(mnTable_, filter_commands_);
  mnTable_->addSeparator();
  mnTable_->addAction(actRemove_);
  QAction* clear = mnTable_->addAction("Clear");
  connect(clear, &QAction::triggered, this, &TMainForm::ClearClick);
}

void TMainForm::CreateToolbar() {
  toolbar_ = addToolBar("Toolbar");
  toolbar_->setObjectName("tbMain");
  toolbar_->setMovable(false);
  toolbar_->setIconSize(QSize(24, 24));
  // Text under the icons keeps the toolbar narrow enough for the preset
  // box and Start at the smallest window width.
  toolbar_->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);

  auto add_button = [this](const QString& caption, ToolbarImage image, QMenu* menu) {
    auto* button = new QToolButton(toolbar_);
    button->setText(caption);
    button->setIcon(ToolbarIcon(image));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setAccessibleName(caption);
    if (menu) {
      button->setMenu(menu);
      button->setPopupMode(QToolButton::InstantPopup);
    }
    toolbar_->addWidget(button);
    return button;
  };
  add_button("Add", ToolbarImage::kAdd, mnAdd_)->setObjectName("btAdd");
  QToolButton* remove = add_button("Remove", ToolbarImage::kDelete, nullptr);
  remove->setObjectName("btRemove");
  connect(remove, &QToolButton::clicked, this, &TMainForm::RemoveClick);
  QToolButton* clear = add_button("Clear", ToolbarImage::kClear, nullptr);
  clear->setObjectName("btClear");
  connect(clear, &QToolButton::clicked, this, &TMainForm::ClearClick);
  toolbar_->addSeparator();
  add_button("Filters", ToolbarImage::kFilters, mnFilters_)->setObjectName("btFilters");
  toolbar_->addSeparator();

  toolbar_->addWidget(lbPreset_);
  toolbar_->addWidget(cbJobConvPresets_);
  toolbar_->addWidget(btShowPrsConv_);
  auto* spacer = new QWidget(toolbar_);
  spacer->setFixedWidth(12);
  toolbar_->addWidget(spacer);
  toolbar_->addWidget(btStart_);
  // The button that shows the items a narrow window cannot fit.
  if (auto* more = toolbar_->findChild<QToolButton*>("qt_toolbar_ext_button")) {
    more->setAccessibleName("More");
  }
}

void TMainForm::ShowListContextMenu(const QPoint& position) {
  // The menu works on a freshly shown entry.
  lvConvFilesClick();
  mnTable_->popup(lvConvFiles_->viewport()->mapToGlobal(position));
}

}  // namespace qs
