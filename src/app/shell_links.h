// Where the "Help" commands and the About box lead: the program folder's
// HTML help, the web site and the support mail address, all defined here
// once. They are handed to a UrlOpener, which the program makes with the
// desktop's default handlers and tests replace with a recorder, so that no
// test opens a browser or a mail program.
//
// Threads: main thread only.
#pragma once

#include <QString>
#include <QUrl>
#include <string>

namespace qs {

inline constexpr const char* kWebsiteAddress = "https://www.qova-strandel.org/";
inline constexpr const char* kSupportMailAddress = "support@qova-strandel.org";

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Opens `url` with the desktop's handler for it. Whether that worked is
  // not looked at: a missing browser or mail program opens nothing.
  virtual void Open(const QUrl& url) = 0;
};

// QDesktopServices::openUrl.
class DesktopUrlOpener : public UrlOpener {
 public:
  void Open(const QUrl& url) override;
};

// `program_folder` (with its trailing '/') + "help/index.html", as a file
// address; nothing checks that the file exists.
QUrl HelpContentsUrl(const std::string& program_folder);

QUrl WebsiteUrl();

// "mailto:" + the support address, with the subject `window_title` whose
// spaces are written as "%20".
QUrl SupportMailUrl(const QString& window_title);

}  // namespace qs
