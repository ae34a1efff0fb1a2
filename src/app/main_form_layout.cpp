// The main window's controls and where they go (FormResize).
//
// The file list fills the top; below it the output row; the bottom part is
// anchored to the window's lower edge: the preview area on the left, the
// information panel and the modifications list on the right, placed by the
// layout rule of info_layout.h.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/artwork.h"
#include "app/file_list_model.h"
#include "app/file_list_view.h"
#include "app/info_layout.h"
#include "app/main_form.h"
#include "app/preview_area.h"

namespace qs {
namespace {

constexpr int kMargin = 8;
constexpr int kLabelHeight = 17;
constexpr int kRowHeight = 26;
constexpr int kInfoLeft = 360;
// The information label's top is this far above the window's lower edge.
constexpr int kInfoLabelFromBottom = 361;
// The bottom part ends this far above the window's lower edge (the status
// bar lies below it).
constexpr int kBottomGap = 53;
constexpr int kLogWidth = 268;
constexpr int kLogHeight = 47;
constexpr int kMergeWidth = 250;
constexpr int kSameFolderWidth = 120;

QLabel* MakeLabel(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  return label;
}

}  // namespace

void TMainForm::CreateControls() {
  client_ = new QWidget(this);
  client_->setObjectName("client");
  setCentralWidget(client_);
  setMinimumSize(720, 620);
  // Keep this order: it is the order Tab moves through the controls.
  CreateFileList();
  CreateOutputRow();
  CreatePresetControls();
  preview_ = new PreviewArea(services_.preview_player, client_);
  CreateInfoPanel();
  CreateModificationsList();
  CreateStatusBar();
}

// The list of files, and the log that lies over it.
void TMainForm::CreateFileList() {
  lvConvFiles_ = new FileListView(client_);
  lvConvFiles_->setModel(model_.get());
  // "Converting" stays readable whatever font stands in for Arial.
  lvConvFiles_->setColumnWidth(
      FileListModel::kStateColumn,
      std::max(kStateColumnWidth,
               lvConvFiles_->fontMetrics().horizontalAdvance(
                   QString::fromStdString(EntryStatusText(EntryState::kConverting))) +
                   12));
  lvConvFiles_->setColumnWidth(FileListModel::kSourceColumn, kSourceColumnWidth);
  lvConvFiles_->setColumnWidth(FileListModel::kTargetColumn, kTargetColumnWidth);
  connect(lvConvFiles_, &FileListView::selectionShown, this, &TMainForm::lvConvFilesClick);
  connect(lvConvFiles_, &QWidget::customContextMenuRequested, this,
          &TMainForm::ShowListContextMenu);
  connect(model_.get(), &FileListModel::rowsReordered, this, &TMainForm::AfterDropReorder);
  connect(model_.get(), &FileListModel::analysisArrived, this, &TMainForm::OnAnalysisArrived);
  lvConvFiles_->addAction(actRemove_);

  // The log lies over the list, hidden until Ctrl+Alt+L.
  Memo1_ = new QPlainTextEdit(client_);
  Memo1_->setObjectName("Memo1");
  Memo1_->setAccessibleName("Log");
  Memo1_->setReadOnly(true);
  Memo1_->setPlainText("Memo1");
  Memo1_->hide();
}

// The output folder, its browse button and the two output options.
void TMainForm::CreateOutputRow() {
  lbOutput_ = MakeLabel("Output:", "lbOutput", client_);
  edOutputDir_ = new QLineEdit(client_);
  edOutputDir_->setObjectName("edOutputDir");
  edOutputDir_->setAccessibleName("Output folder");
  lbOutput_->setBuddy(edOutputDir_);
  btOutputDir_ = new QToolButton(client_);
  btOutputDir_->setObjectName("btOutputDir");
  btOutputDir_->setText("...");
  btOutputDir_->setAccessibleName("Browse output folder");
  btOutputDir_->setToolTip("Choose the output folder");
  cbSameFolder_ = new QCheckBox("Same as input", client_);
  cbSameFolder_->setObjectName("cbSameFolder");
  cbSameFolder_->setChecked(true);
  cbMerge_ = new QCheckBox("Merge input files to one output file", client_);
  cbMerge_->setObjectName("cbMerge");
  connect(cbSameFolder_, &QCheckBox::toggled, this, [this] {
    cbSameFolderClick();
    QueueOptionsChanged();
  });
  connect(cbMerge_, &QCheckBox::toggled, this, &TMainForm::QueueOptionsChanged);
  connect(edOutputDir_, &QLineEdit::textChanged, this, &TMainForm::QueueOptionsChanged);
  connect(btOutputDir_, &QToolButton::clicked, this, &TMainForm::OutputFolderBrowseClick);
}

void TMainForm::CreatePresetControls() {
  // Preset box, its editor button and Start/Stop go into the toolbar.
  lbPreset_ = MakeLabel("Preset:", "lbPreset", this);
  cbJobConvPresets_ = new QComboBox(this);
  cbJobConvPresets_->setObjectName("cbJobConvPresets");
  cbJobConvPresets_->setAccessibleName("Preset");
  cbJobConvPresets_->setEnabled(false);
  cbJobConvPresets_->setMinimumContentsLength(28);
  cbJobConvPresets_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  lbPreset_->setBuddy(cbJobConvPresets_);
  connect(cbJobConvPresets_, &QComboBox::activated, this, &TMainForm::cbJobConvPresetsChange);
  // The request for a preset is answered once the box shows one, however it
  // came there (chosen here, or added or picked in the preset editor).
  connect(cbJobConvPresets_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (index >= 0 && lbStatusHint_ && lbStatusHint_->text() == kChoosePresetFirst) {
      lbStatusHint_->clear();
    }
  });
  btShowPrsConv_ = new QPushButton("...", this);
  btShowPrsConv_->setObjectName("btShowPrsConv");
  btShowPrsConv_->setAccessibleName("Edit presets");
  btShowPrsConv_->setToolTip("Edit presets");
  btShowPrsConv_->setFixedWidth(32);
  btShowPrsConv_->setEnabled(false);
  connect(btShowPrsConv_, &QPushButton::clicked, this, &TMainForm::btShowPrsConvClick);
  btStart_ = new QPushButton(ToolbarIcon(ToolbarImage::kStart),
                             QString::fromStdString(ButtonCaption(start_stop_shown_)), this);
  btStart_->setObjectName("btStart");
  btStart_->setIconSize(QSize(24, 24));
  btStart_->setMinimumWidth(96);
  connect(btStart_, &QPushButton::clicked, this, &TMainForm::btStartClick);
}

// The tree of the selected file's streams and their properties.
void TMainForm::CreateInfoPanel() {
  lbInputfileInfo_ = MakeLabel("Input File Information:", "lbInputfileInfo", client_);
  pnFileInfo_ = new QWidget(client_);
  pnFileInfo_->setObjectName("pnFileInfo");
  tvFileInfo_ = new QTreeWidget(pnFileInfo_);
  tvFileInfo_->setObjectName("tvFileInfo");
  tvFileInfo_->setAccessibleName("Input File Information");
  tvFileInfo_->setHeaderHidden(true);
  tvFileInfo_->setRootIsDecorated(false);
  tvFileInfo_->setIndentation(19);
  tvFileInfo_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tvFileInfo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tvFileInfo_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tvFileInfo_->header()->setStretchLastSection(false);
  QFont tree_font("Arial");
  tree_font.setPixelSize(13);
  tvFileInfo_->setFont(tree_font);
  // The selection stays visible when the tree loses the focus.
  QPalette tree_palette = tvFileInfo_->palette();
  tree_palette.setColor(QPalette::Inactive, QPalette::Highlight,
                        tree_palette.color(QPalette::Active, QPalette::Highlight));
  tree_palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                        tree_palette.color(QPalette::Active, QPalette::HighlightedText));
  tvFileInfo_->setPalette(tree_palette);
  auto* info_layout = new QVBoxLayout(pnFileInfo_);
  info_layout->setContentsMargins(0, 0, 0, 0);
  info_layout->addWidget(tvFileInfo_);
  lbInputfileInfo_->setBuddy(tvFileInfo_);
}

void TMainForm::CreateModificationsList() {
  lbFlStr_ = MakeLabel("Modifications List:", "lbFlStr", client_);
  lbFilters_ = new QListWidget(client_);
  lbFilters_->setObjectName("lbFilters");
  lbFilters_->setAccessibleName("Modifications List");
  lbFlStr_->setBuddy(lbFilters_);
}

void TMainForm::CreateStatusBar() {
  // Status bar: the gauge, the rate panel, and the analysis of added files.
  pbProgress_ = new QProgressBar(this);
  pbProgress_->setObjectName("pbProgress");
  pbProgress_->setAccessibleName("Progress");
  pbProgress_->setRange(0, 100);
  pbProgress_->setValue(0);
  pbProgress_->setFormat("%p%");
  pbProgress_->setTextVisible(true);
  pbProgress_->setMinimumWidth(200);
  lbProgressframes_ = new QLabel(QString::fromLatin1(kIdleRateText), this);
  lbProgressframes_->setObjectName("lbProgressframes");
  lbProgressframes_->setMinimumWidth(70);
  lbProgressframes_->setAlignment(Qt::AlignCenter);
  lbAnalysis_ = new QLabel("Analysing files:", this);
  lbAnalysis_->setObjectName("lbAnalysis");
  pbAnalysis_ = new QProgressBar(this);
  pbAnalysis_->setObjectName("pbAnalysis");
  pbAnalysis_->setAccessibleName("Analysing files");
  pbAnalysis_->setFormat("%v of %m");
  pbAnalysis_->setMaximumWidth(180);
  lbAnalysis_->hide();
  pbAnalysis_->hide();
  // Hints (why a command is disabled or refused) beside the gauge, so that
  // the gauge stays in sight while one is shown.
  lbStatusHint_ = new QLabel(this);
  lbStatusHint_->setObjectName("lbStatusHint");
  lbStatusHint_->setAccessibleName("Hint");
  lbStatusHint_->setTextFormat(Qt::PlainText);
  statusBar()->addWidget(pbProgress_);
  statusBar()->addWidget(lbProgressframes_);
  statusBar()->addWidget(lbStatusHint_, 1);
  statusBar()->addPermanentWidget(lbAnalysis_);
  statusBar()->addPermanentWidget(pbAnalysis_);
  statusBar()->setSizeGripEnabled(true);
  connect(&analysis_progress_timer_, &QTimer::timeout, this, &TMainForm::UpdateAnalysisProgress);
  analysis_progress_timer_.setInterval(200);
}

void TMainForm::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResize();
}

void TMainForm::FormResize() {
  if (!client_) return;
  // Window coordinates, then moved into the client widget below the menu
  // and the toolbar.
  const int w = width();
  const int h = height();
  const QPoint origin = client_->pos();
  auto place = [&](QWidget* widget, const QRect& in_window) {
    widget->setGeometry(in_window.translated(-origin));
  };

  const int info_top = h - kInfoLabelFromBottom;
  const QRect info_label(kInfoLeft, info_top, w - kInfoLeft - 15, kLabelHeight);
  const QRect info_panel(kInfoLeft, info_top + 19, w - kInfoLeft - 15, 183);
  const QRect filters_label(kInfoLeft, info_top + 217, w - kInfoLeft - 15, kLabelHeight);
  const InfoPanelPlaces places = LayOutInfoPanel(w, h, info_label, info_panel, filters_label);
  place(lbInputfileInfo_, places.info_label);
  place(pnFileInfo_, places.info_panel);
  place(lbFlStr_, places.filters_label);
  place(lbFilters_, places.filters_list);
  place(preview_, QRect(kMargin, h - kBottomGap - kPreviewHeight, kPreviewWidth, kPreviewHeight));

  // The output row, just above the bottom part.
  const int row_top = info_top - 4 - kRowHeight;
  const int merge_left = w - kMargin - kMergeWidth;
  const int same_left = merge_left - kMargin - kSameFolderWidth;
  const int browse_left = same_left - kMargin - 28;
  place(lbOutput_, QRect(kMargin, row_top, 52, kRowHeight));
  place(edOutputDir_, QRect(kMargin + 54, row_top + 1, browse_left - 2 - (kMargin + 54), 24));
  place(btOutputDir_, QRect(browse_left, row_top + 1, 28, 24));
  place(cbSameFolder_, QRect(same_left, row_top, kSameFolderWidth, kRowHeight));
  place(cbMerge_, QRect(merge_left, row_top, kMergeWidth, kRowHeight));

  // The file list fills the rest; the log lies over its lower right corner.
  const int list_top = origin.y() + 6;
  const QRect list(kMargin, list_top, w - 2 * kMargin, row_top - 6 - list_top);
  place(lvConvFiles_, list);
  place(Memo1_,
        QRect(list.right() - kLogWidth - 4, list.bottom() - kLogHeight - 4, kLogWidth, kLogHeight));
}

}  // namespace qs
