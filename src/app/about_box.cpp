/*
 * Builds the About dialog by hand at fixed pixel positions: a header picture rendered from the
 * artwork, two link labels, a line of small text and a default OK button that accepts the dialog.
 * Each link label hands its own URL to the shared UrlOpener when it is activated. The website
 * label shows only the host of WebsiteUrl(), while its link carries the full URL.
 */
#include "app/about_box.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

#include "app/artwork.h"
#include "app/main_form.h"
#include "app/shell_links.h"

namespace qs {
namespace {

// A blue, underlined Arial 14-pixel link with a hand cursor.
QLabel* MakeLinkLabel(const QString& text, const QUrl& url, UrlOpener& opener, QWidget* parent) {
  // The label is parented to `parent`, so Qt deletes it together with the dialog.
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::RichText);
  // The URL and the text are both HTML-escaped because the label shows rich text; a quote or an
  // angle bracket in either would otherwise break the anchor markup.
  label->setText(QString("<a href=\"%1\" style=\"color:#0000ff; text-decoration:underline\">%2</a>")
                     .arg(url.toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped()));
  QFont font("Arial");
  font.setPixelSize(14);
  label->setFont(font);
  label->setCursor(Qt::PointingHandCursor);
  label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  label->setAccessibleName(text);
  // The label is the context object, so the connection ends when the label is destroyed. The URL
  // is captured by value, but the opener is captured by reference.
  QObject::connect(label, &QLabel::linkActivated, label, [&opener, url] { opener.Open(url); });
  return label;
}

}  // namespace

TfrmAbout::TfrmAbout(UrlOpener& opener, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint),
      lbWebsite_(MakeLinkLabel(WebsiteUrl().host(), WebsiteUrl(), opener, this)),
      lbMail_(MakeLinkLabel(kSupportMailAddress, SupportMailUrl(kWindowCaption), opener, this)),
      btOK_(new QPushButton("OK", this)) {
  setObjectName("frmAbout");
  setWindowTitle("About");
  setAccessibleName("About");
  setFixedSize(kAboutWidth, kAboutHeight);

  auto* header = new QLabel(this);
  header->setObjectName("imgHeader");
  header->setAccessibleName(kProgramTitle);
  header->setGeometry(0, 0, kAboutWidth, kAboutHeaderHeight);
  // The geometry is set first, so that header->size() is already the final kAboutWidth x
  // kAboutHeaderHeight. The picture is then rendered for the label's own pixel ratio.
  header->setPixmap(RenderArtwork("about_header.svg", header->size(), header->devicePixelRatioF()));

  lbWebsite_->setObjectName("lbWebsite");
  lbWebsite_->setGeometry(16, 66, kAboutWidth - 32, 20);
  lbMail_->setObjectName("lbMail");
  lbMail_->setGeometry(16, 90, kAboutWidth - 32, 20);

  auto* small = new QLabel("Batch video conversion for Linux, built on FFmpeg.", this);
  small->setObjectName("lbSmallText");
  QFont verdana("Verdana");
  verdana.setPixelSize(9);
  small->setFont(verdana);
  small->setGeometry(16, kAboutHeight - 30, 240, 20);

  btOK_->setObjectName("btOK");
  // OK sits 10 pixels from the right edge and 8 from the bottom edge. With a dialog of 359 x 157,
  // its left edge is at 359 - 81 - 10 = 268 and its top at 157 - 25 - 8 = 124.
  btOK_->setGeometry(kAboutWidth - 81 - 10, kAboutHeight - 25 - 8, 81, 25);
  // As the default button, OK is pressed by Enter; Esc closes the dialog through QDialog's own
  // reject.
  btOK_->setDefault(true);
  connect(btOK_, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace qs
