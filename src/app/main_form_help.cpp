// The "Help" menu: the HTML help in the program folder's help/, the web
// site, a mail to support, and the About box (created on first use).
#include "app/about_box.h"
#include "app/main_form.h"
#include "app/shell_links.h"

namespace qs {

void TMainForm::HelpContentsClick() {
  url_opener_->Open(HelpContentsUrl(services_.program_folder));
}

void TMainForm::VisitWebsiteClick() {
  url_opener_->Open(WebsiteUrl());
}

void TMainForm::MailSupportClick() {
  url_opener_->Open(SupportMailUrl(windowTitle()));
}

void TMainForm::AboutClick() {
  if (!frmAbout_) frmAbout_ = new TfrmAbout(*url_opener_, this);
  // Modal to the whole program, without a nested event loop.
  frmAbout_->setWindowModality(Qt::ApplicationModal);
  frmAbout_->move(frameGeometry().center() - frmAbout_->rect().center());
  frmAbout_->show();
  frmAbout_->raise();
  frmAbout_->activateWindow();
}

}  // namespace qs
