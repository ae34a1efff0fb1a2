#include "app/shell_links.h"
#include "app/path_text.h"

#include <QDesktopServices>
#include <QFile>

namespace qs {

void DesktopUrlOpener::Open(const QUrl& url) {
  QDesktopServices::openUrl(url);
}

QUrl HelpContentsUrl(const std::string& program_folder) {
  return PathToUrl(program_folder + "help/index.html");
}

QUrl WebsiteUrl() {
  return QUrl(kWebsiteAddress);
}

QUrl SupportMailUrl(const QString& window_title) {
  // Only the blanks are written out; the title holds nothing else that a
  // mail address's query would need escaped.
  QString subject = window_title;
  subject.replace(' ', "%20");
  return QUrl::fromEncoded(
      QString("mailto:%1?subject=%2").arg(kSupportMailAddress, subject).toUtf8());
}

}  // namespace qs
