#include "app/path_text.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

namespace qs {

QString PathToQString(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

std::string PathFromQString(const QString& path) {
  const QByteArray bytes = QFile::encodeName(path);
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString FolderOfPath(std::string_view path) {
  if (path.empty()) return QString();
  return QFileInfo(PathToQString(path)).absolutePath();
}

}  // namespace qs
