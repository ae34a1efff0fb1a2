// File paths between the window and the core. The core keeps a path as the
// bytes the file system has (any bytes but '/' and NUL, not always UTF-8);
// Qt shows and returns it as a QString. Every path crosses here, through
// QFile's encodeName and decodeName, so a name such as a Latin-1 one from
// an old archive survives the way there and back unchanged.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace qs {

// A path of the core as Qt shows and opens it.
QString PathToQString(std::string_view path);
// A path from Qt (a dialog, an edit, a drop) as the core keeps it.
std::string PathFromQString(const QString& path);
// The folder holding the file at `path`, for a dialog about that file;
// empty when the path is empty.
QString FolderOfPath(std::string_view path);

}  // namespace qs
