#include "app/program_start.h"

#include <QDir>
#include <QFile>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_form.h"
#include "app/single_instance.h"
#include "app/splash.h"
#include "mediainfo/media_probe.h"
#include "shared/program_folder.h"

namespace qs {
namespace {

// Paths are made absolute against this process's folder: a running instance
// elsewhere must find the same files.
std::vector<std::string> FileArguments(int argc, char** argv) {
  std::vector<std::string> files;
  const QDir here = QDir::current();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.empty() || arg.front() == '/') {
      files.push_back(arg);
      continue;
    }
    const QByteArray absolute =
        QFile::encodeName(QDir::cleanPath(here.absoluteFilePath(QFile::decodeName(argv[i]))));
    files.emplace_back(absolute.constData(), static_cast<std::size_t>(absolute.size()));
  }
  return files;
}

}  // namespace

int RunWindowProgram(int argc, char** argv) {
  const std::vector<std::string> files = FileArguments(argc, argv);
  SingleInstance instance(kInstanceName);
  if (instance.HandOverToRunningInstance(files)) return 0;

  Application app(argc, argv);
  instance.Listen();
  // Damaged or odd files are shown as such in the list; the media
  // libraries' own complaints would only reach a terminal nobody reads.
  QuietMediaLibraryLog();
  ShowSplash();

  TMainForm form(MainFormServices::ForProgramFolder(ProgramFolder()), files);
  QObject::connect(&instance, &SingleInstance::argumentsReceived, &form,
                   &TMainForm::AddHandedOverFiles);
  form.show();
  return app.exec();
}

}  // namespace qs
