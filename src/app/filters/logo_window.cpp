/*
 * Runs the modal logo window. It holds the position, text or picture, font, colour and opacity
 * controls beside a LogoPreview with a frame slider. Load fills the controls from a member, using
 * defaults when it is new, and points the preview at the source file. Each change of a drawn value
 * calls UpdatePreview, which sends Result to the preview unless loading_ is set. Result copies the
 * loaded member, overwrites it with the controls' values, font and description. The preview
 * answers through opened and rendered, which set the frame slider's range and the problem label.
 */
#include "app/filters/logo_window.h"

#include "app/filters/dialog_buttons.h"
#include "app/filters/logo_preview.h"
#include "app/path_text.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

namespace qs {
namespace {

// Leading and trailing blanks and control characters go.
QString Trimmed(const QString& text) {
  // Both ends move inward past characters at or below U+0020 or in the control category; for
  // example " \tlogo\n" gives "logo", and an all-blank text gives an empty string.
  qsizetype begin = 0;
  qsizetype end = text.size();
  auto blank = [](QChar c) { return c.unicode() <= 0x20 || c.category() == QChar::Other_Control; };
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

QSpinBox* PositionEdit(QWidget* parent, const char* name, const QString& caption) {
  auto* edit = new QSpinBox(parent);
  edit->setObjectName(name);
  edit->setAccessibleName(caption);
  // The full int range lets any stored position, negative ones included, load without being
  // clamped to QSpinBox's default range of 0 to 99.
  edit->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  return edit;
}

}  // namespace

// Red is read from the lowest byte, green from bits 8 to 15 and blue from bits 16 to 23, so
// 0x0000FF gives (255, 0, 0).
QColor ToQColor(ColorRef color) {
  return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                static_cast<int>((color >> 16) & 0xFF));
}

// The inverse of ToQColor; the colour's alpha is not kept.
ColorRef ToColorRef(const QColor& color) {
  return MakeColorRef(color.red(), color.green(), color.blue());
}

// ConnectControls must come after the rows and the preview column are built, because it connects
// to preview_ and to every control they create.
LogoWindow::LogoWindow(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Logo");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setModal(true);
  auto* outer = new QVBoxLayout(this);
  auto* body = new QHBoxLayout;
  outer->addLayout(body);
  auto* controls = new QVBoxLayout;
  auto* grid = new QGridLayout;
  controls->addLayout(grid);
  controls->addStretch();
  body->addLayout(controls);
  AddTextRows(grid);
  AddPictureRows(grid);
  body->addLayout(CreatePreviewColumn(), 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  AddOkCancelButtons(this, buttons);
  outer->addLayout(buttons);

  ConnectControls();
  SetStartFont();
  ShowColors();
}

// Position, the text choice with its font and colour.
void LogoWindow::AddTextRows(QGridLayout* grid) {
  grid->addWidget(new QLabel("Position", this), 0, 0);
  auto* position = new QHBoxLayout;
  edLogoTop_ = PositionEdit(this, "edLogoTop", "Top");
  edLogoLeft_ = PositionEdit(this, "edLogoLeft", "Left");
  position->addWidget(new QLabel("Top", this));
  position->addWidget(edLogoTop_);
  position->addWidget(new QLabel("Left", this));
  position->addWidget(edLogoLeft_);
  grid->addLayout(position, 0, 1);

  cbLogoText_ = new QRadioButton("Text", this);
  cbLogoText_->setObjectName("cbLogoText");
  edLogoText_ = new QLineEdit(this);
  edLogoText_->setObjectName("edLogoText");
  edLogoText_->setAccessibleName("Logo text");
  grid->addWidget(cbLogoText_, 1, 0);
  grid->addWidget(edLogoText_, 1, 1);

  btLogoFont_ = new QPushButton("Font", this);
  btLogoFont_->setObjectName("btLogoFont");
  btFontColor_ = new QPushButton("Colour", this);
  btFontColor_->setObjectName("btLogoFontColor");
  btFontColor_->setAccessibleName("Text colour");
  lbLogosampleText_ = new QLabel("Sample Text", this);
  lbLogosampleText_->setObjectName("lbLogosampleText");
  auto* font_row = new QHBoxLayout;
  font_row->addWidget(btLogoFont_);
  font_row->addWidget(btFontColor_);
  grid->addLayout(font_row, 2, 0);
  grid->addWidget(lbLogosampleText_, 2, 1);
}

// The picture choice with its file, the opacity and the transparency colour.
void LogoWindow::AddPictureRows(QGridLayout* grid) {
  cbLogoPicture_ = new QRadioButton("Picture", this);
  cbLogoPicture_->setObjectName("cbLogoPicture");
  edLogoPicture_ = new QLineEdit(this);
  edLogoPicture_->setObjectName("edLogoPicture");
  edLogoPicture_->setAccessibleName("Picture file");
  btLogoPicture_ = new QToolButton(this);
  btLogoPicture_->setText("...");
  btLogoPicture_->setAccessibleName("Browse for a picture");
  auto* picture_row = new QHBoxLayout;
  picture_row->addWidget(edLogoPicture_);
  picture_row->addWidget(btLogoPicture_);
  grid->addWidget(cbLogoPicture_, 3, 0);
  grid->addLayout(picture_row, 3, 1);

  grid->addWidget(new QLabel("Opacity", this), 4, 0);
  tbLogoOpacity_ = new QSlider(Qt::Horizontal, this);
  tbLogoOpacity_->setObjectName("tbLogoOpacity");
  tbLogoOpacity_->setAccessibleName("Opacity");
  tbLogoOpacity_->setRange(0, 100);
  grid->addWidget(tbLogoOpacity_, 4, 1);

  grid->addWidget(new QLabel("Transparency color", this), 5, 0);
  pnLogoColor_ = new QPushButton(this);
  pnLogoColor_->setObjectName("pnLogoColor");
  pnLogoColor_->setAccessibleName("Transparency color");
  pnLogoColor_->setFixedSize(40, 20);
  grid->addWidget(pnLogoColor_, 5, 1, Qt::AlignLeft);
}

// The preview column grows with the window; the controls keep their size.
QLayout* LogoWindow::CreatePreviewColumn() {
  auto* preview_column = new QVBoxLayout;
  preview_ = new LogoPreview(this);
  preview_->setObjectName("pnLogoPreview");
  preview_column->addWidget(preview_, 1);
  auto* frame_row = new QHBoxLayout;
  frame_row->addWidget(new QLabel("Frame", this));
  tbPreviewFrame_ = new QSlider(Qt::Horizontal, this);
  tbPreviewFrame_->setObjectName("tbPreviewFrame");
  tbPreviewFrame_->setAccessibleName("Preview frame");
  // It stays disabled until SourceOpened knows the frame range.
  tbPreviewFrame_->setEnabled(false);
  frame_row->addWidget(tbPreviewFrame_, 1);
  lbPreviewFrame_ = new QLabel(this);
  lbPreviewFrame_->setObjectName("lbPreviewFrame");
  // The label is wide enough for eight digits, so the row does not shift as the frame numbers
  // grow.
  lbPreviewFrame_->setMinimumWidth(lbPreviewFrame_->fontMetrics().horizontalAdvance("00000000"));
  frame_row->addWidget(lbPreviewFrame_);
  preview_column->addLayout(frame_row);
  lbPreviewProblem_ = new QLabel(this);
  lbPreviewProblem_->setObjectName("lbPreviewProblem");
  lbPreviewProblem_->setWordWrap(true);
  lbPreviewProblem_->setAccessibleName("Preview problem");
  preview_column->addWidget(lbPreviewProblem_);
  return preview_column;
}

void LogoWindow::ConnectControls() {
  // Only the Text button is connected. The two radio buttons share a parent and so exclude each
  // other, which means checking Picture also toggles Text off and reaches ModeChanged.
  connect(cbLogoText_, &QRadioButton::toggled, this, &LogoWindow::ModeChanged);
  connect(btLogoFont_, &QPushButton::clicked, this, [this] {
    // The dialog is deleted when the lambda returns; Cancel leaves the font as it was.
    const std::unique_ptr<QFontDialog> dialog = MakeFontDialog();
    if (dialog->exec() == QDialog::Accepted) SetFont(dialog->selectedFont());
  });
  connect(btFontColor_, &QPushButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(font_color_, this, "Set color");
    if (chosen.isValid()) SetFontColor(chosen);
  });
  connect(pnLogoColor_, &QPushButton::clicked, this, [this] {
    const QColor chosen = QColorDialog::getColor(transparent_color_, this, "Set color");
    if (chosen.isValid()) SetTransparentColor(chosen);
  });
  // Every change of a value the logo is drawn with redraws the preview.
  for (QSpinBox* edit : {edLogoTop_, edLogoLeft_})
    connect(edit, &QSpinBox::valueChanged, this, &LogoWindow::UpdatePreview);
  for (QLineEdit* edit : {edLogoText_, edLogoPicture_})
    connect(edit, &QLineEdit::textChanged, this, &LogoWindow::UpdatePreview);
  connect(cbLogoText_, &QRadioButton::toggled, this, &LogoWindow::UpdatePreview);
  connect(tbLogoOpacity_, &QSlider::valueChanged, this, &LogoWindow::UpdatePreview);
  // Moving the slider changes only the frame, so it goes straight to SetFrame and not through
  // UpdatePreview.
  connect(tbPreviewFrame_, &QSlider::valueChanged, this, [this](int frame) {
    lbPreviewFrame_->setText(QString::number(frame));
    preview_->SetFrame(frame);
  });
  connect(preview_, &LogoPreview::opened, this, &LogoWindow::SourceOpened);
  connect(preview_, &LogoPreview::rendered, this, &LogoWindow::ShowPreviewState);
  connect(btLogoPicture_, &QToolButton::clicked, this, [this] {
    // The browse dialog opens in the picture's folder, or the source's folder when no picture is
    // typed.
    const QString path = QFileDialog::getOpenFileName(
        this, "Open", PictureDialogFolder(),
        "Supported Formats (*.bmp *.jpg *.jpeg *.jpe *.pcx *.png *.gif *.tif *.tiff *.tga);;"
        "All files (*)");
    if (!path.isEmpty()) edLogoPicture_->setText(path);
  });
}

void LogoWindow::SetStartFont() {
  // The window's start font: Arial, 16 pixels, bold, in the link colour.
  const LogoFont start =
      LogoWindowStartFont(ToColorRef(QApplication::palette().color(QPalette::Link)));
  // The stored height is negative for a height in pixels, so a height of -16 gives a 16-pixel
  // font; Result turns it back the same way.
  QFont font(QString::fromStdString(start.name));
  font.setPixelSize(-start.height);
  font.setBold(start.bold);
  font_ = font;
  font_color_ = ToQColor(start.color);
  transparent_color_ = Qt::white;
}

std::unique_ptr<QFontDialog> LogoWindow::MakeFontDialog() {
  // The dialog lists the faces installed and sizes in points: it starts
  // from the face the sample is really drawn with (a stand-in where the
  // named one is missing) at the sample's size, so that OK without a change
  // keeps the sample as it is, bold included.
  QFont start = font_;
  start.setFamily(QFontInfo(font_).family());
  // A pixel size becomes pixels × 72 / kScreenDpi points, since the dialog works in points.
  if (font_.pixelSize() > 0) start.setPointSizeF(font_.pixelSize() * 72.0 / kScreenDpi);
  auto dialog = std::make_unique<QFontDialog>(start, this);
  dialog->setWindowTitle("Font");
  dialog->setCurrentFont(start);
  return dialog;
}

// Each of the three setters redraws the sample and the colour button, then the preview.
void LogoWindow::SetFont(const QFont& font) {
  font_ = font;
  ShowColors();
  UpdatePreview();
}

void LogoWindow::SetFontColor(const QColor& color) {
  font_color_ = color;
  ShowColors();
  UpdatePreview();
}

void LogoWindow::SetTransparentColor(const QColor& color) {
  transparent_color_ = color;
  ShowColors();
  UpdatePreview();
}

void LogoWindow::UpdatePreview() {
  // While Load sets the controls, each valueChanged would otherwise send a half-loaded logo; Load
  // sends one complete logo when it is done.
  if (!loading_) preview_->SetLogo(Result());
}

void LogoWindow::SourceOpened(bool ok, qint64 frame_count) {
  // The frames the converted file is made of: the trim range when there is one.
  qint64 first = 0;
  // opened reports ok only when there is at least one frame, so last is at least 0 and both clamps
  // get a valid range. For example, a trim of 100 to 5000 on a 3000-frame file gives a slider from
  // 100 to 2999.
  qint64 last = frame_count - 1;
  if (ok && source_edit_) {
    first = std::clamp<qint64>(source_edit_->begin_frame, 0, last);
    last = std::clamp<qint64>(source_edit_->end_frame, first, last);
  }
  // Blocking the slider's signals keeps setRange and setValue from calling SetFrame.
  const QSignalBlocker quiet(tbPreviewFrame_);
  // With a single frame there is nothing to drag, so the slider stays disabled.
  tbPreviewFrame_->setEnabled(ok && last > first);
  tbPreviewFrame_->setRange(ok ? static_cast<int>(first) : 0, ok ? static_cast<int>(last) : 0);
  tbPreviewFrame_->setValue(tbPreviewFrame_->minimum());
  lbPreviewFrame_->setText(ok ? QString::number(first) : QString());
  // The preview starts at the same first frame by itself.
  if (!ok) lbPreviewProblem_->setText("The file gives no picture to preview.");
}

void LogoWindow::hideEvent(QHideEvent* event) {
  // Closed (not minimised): the file is let go until the next Load.
  if (!event->spontaneous()) preview_->SetSource(QString(), std::nullopt);
  QDialog::hideEvent(event);
}

void LogoWindow::ShowPreviewState() {
  // An empty problem clears the label once a frame renders with its logo.
  lbPreviewProblem_->setText(preview_->problem());
}

void LogoWindow::ShowColors() {
  lbLogosampleText_->setFont(font_);
  QPalette sample = lbLogosampleText_->palette();
  sample.setColor(QPalette::WindowText, font_color_);
  lbLogosampleText_->setPalette(sample);
  // The button's background shows the transparency colour itself.
  pnLogoColor_->setStyleSheet(
      QString("background-color: %1; border: 1px inset gray;").arg(transparent_color_.name()));
}

// Text mode enables the text, font and colour controls. Picture mode enables the file, browse,
// opacity and transparency controls.
void LogoWindow::ModeChanged() {
  const bool text = cbLogoText_->isChecked();
  edLogoText_->setEnabled(text);
  btLogoFont_->setEnabled(text);
  btFontColor_->setEnabled(text);
  edLogoPicture_->setEnabled(!text);
  btLogoPicture_->setEnabled(!text);
  tbLogoOpacity_->setEnabled(!text);
  pnLogoColor_->setEnabled(!text);
}

// Until loading_ is cleared, no control change reaches the preview.
void LogoWindow::Load(const cl_Filter& logo, const EditSource& source) {
  logo_ = logo;
  loading_ = true;
  if (logo.is_new != 0) {
    cbLogoText_->setChecked(true);
    edLogoPicture_->clear();
    edLogoText_->clear();
    edLogoTop_->setValue(kLogoDefaultTop);
    edLogoLeft_->setValue(kLogoDefaultLeft);
    tbLogoOpacity_->setValue(kLogoDefaultOpacity);
    transparent_color_ = Qt::white;
  } else {
    (logo.is_picture ? cbLogoPicture_ : cbLogoText_)->setChecked(true);
    edLogoPicture_->setText(PathToQString(logo.picture_file));
    edLogoText_->setText(QString::fromStdString(logo.logo_text));
    edLogoTop_->setValue(logo.top);
    edLogoLeft_->setValue(logo.left);
    tbLogoOpacity_->setValue(logo.opacity);
    transparent_color_ = ToQColor(logo.transparent_color);
  }
  // ModeChanged is called directly because setChecked emits toggled only when the state actually
  // changes.
  ModeChanged();
  ShowColors();
  loading_ = false;
  // SourceOpened reads source_edit_ for the trim range, so it is set before the source is handed
  // over.
  source_edit_ = source.edit;
  source_folder_ = FolderOfPath(source.file_name);
  lbPreviewProblem_->clear();
  // The frame row stays empty and disabled until the preview's opened signal gives the range.
  lbPreviewFrame_->clear();
  tbPreviewFrame_->setEnabled(false);
  // SetLogo comes before SetSource, so the first render that SetSource asks for already draws this
  // logo.
  preview_->SetLogo(Result());
  preview_->SetSource(PathToQString(source.file_name), source.edit);
  // Typing goes to the logo's text or picture path.
  (cbLogoText_->isChecked() ? edLogoText_ : edLogoPicture_)->setFocus();
}

QString LogoWindow::PictureDialogFolder() const {
  const QString picture = edLogoPicture_->text().trimmed();
  // A typed picture path picks its own folder, even when that file does not exist yet.
  if (!picture.isEmpty()) return QFileInfo(picture).absolutePath();
  return source_folder_;
}

cl_Filter LogoWindow::Result() const {
  // The copy starts from the loaded member, so every field the window does not show keeps its
  // loaded value.
  cl_Filter result = logo_;
  result.transparent_color = ToColorRef(transparent_color_);
  result.opacity = tbLogoOpacity_->value();
  result.top = edLogoTop_->value();
  result.logo_text = Trimmed(edLogoText_->text()).toStdString();
  result.left = edLogoLeft_->value();
  result.is_picture = cbLogoPicture_->isChecked();
  result.picture_file = PathFromQString(Trimmed(edLogoPicture_->text()));
  LogoFont font;
  font.name = font_.family().toStdString();
  // A pixel size is stored negated. Otherwise the point size is rounded to the nearest whole point
  // before conversion, so 12.4 gives 12 and 12.5 gives 13.
  font.height = font_.pixelSize() > 0
                    ? -font_.pixelSize()
                    : FontHeightFromPoints(static_cast<std::int32_t>(font_.pointSizeF() + 0.5));
  font.color = ToColorRef(font_color_);
  font.bold = font_.bold();
  font.italic = font_.italic();
  font.underline = font_.underline();
  font.strike_out = font_.strikeOut();
  result.font = font;
  // The description is composed last, so it reflects every value set above.
  result.description = ComposeDescription(result);
  return result;
}

}  // namespace qs
