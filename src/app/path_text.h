// File paths between the window and the core. The core keeps a path as the
// bytes the file system has (any bytes but '/' and NUL, not always UTF-8);
// Qt shows and returns it as a QString. Every path crosses here, so that a
// name such as a Latin-1 one from an old archive or a camera card survives
// the way there and back unchanged.
//
// The text of a path goes through QFile::decodeName and QFile::encodeName.
// Those alone turn a byte that is not UTF-8 into U+FFFD for good, so such a
// byte is carried as the lone surrogate U+DC80 + (byte - 0x80) instead and
// turned back into that byte on the way to the core. Qt's own file access
// cannot open such a QString; the core's readers get the bytes.
#pragma once

#include <QString>
#include <QUrl>
#include <string>
#include <string_view>

namespace qs {

// A path of the core as Qt shows it.
QString PathToQString(std::string_view path);
// A path from Qt (a dialog, an edit, a drop, or PathToQString) as the core
// keeps it.
std::string PathFromQString(const QString& path);
// The folder holding the file at `path`, for a dialog about that file;
// empty when the path is empty.
QString FolderOfPath(std::string_view path);
// A file URL with the path's own bytes, for players that take URLs.
QUrl PathToUrl(std::string_view path);

}  // namespace qs
