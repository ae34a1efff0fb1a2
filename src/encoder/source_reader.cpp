// The encoder front's source reader (see avs/source_probe.h): the notes the
// converter left on the job's sources first, the FFmpeg reader module for
// anything else; and the output check through the same module
// (source_reader.h). Loading that module costs as much as the rest of a job's
// start together (the FFmpeg libraries and the hundred-odd libraries behind
// them), so a front whose sources are all noted does not load it before the
// encode.
//
// The notes and the module are loaded once, on first use; the module may be
// loaded by the preload thread while the main thread waits for FFmpeg (the
// first use on another thread waits for it to finish).
#include "encoder/source_reader.h"

#include <dlfcn.h>

#include <optional>
#include <string>
#include <vector>

#include "avs/source_notes.h"
#include "avs/source_probe.h"
#include "encoder/source_reader_module.h"
#include "shared/atomic_file.h"
#include "shared/program_environment.h"
#include "shared/program_folder.h"

namespace qs::avs {
namespace {

constexpr std::size_t kMaxNotesBytes = 16 << 20;

const std::vector<SourceNote>& Notes() {
  static const std::vector<SourceNote> notes = [] {
    const std::string& path = ProgramEnvironment::Current().source_notes;
    std::string text;
    // Missing or unreadable notes only mean that every source is read; so
    // do notes that are not the converter's (another user's file, a link).
    if (path.empty() || !ReadRunFile(path, text, kMaxNotesBytes)) return std::vector<SourceNote>();
    return ParseSourceNotes(text);
  }();
  return notes;
}

struct ReaderModule {
  QsSourceReaderProbe probe = nullptr;
  QsSourceReaderCount count = nullptr;
  QsSourceReaderCheck check = nullptr;
  std::string error;  // why it could not be loaded
};

// Kept loaded until the front ends.
const ReaderModule& Module() {
  static const ReaderModule module = [] {
    ReaderModule m;
    const std::string path = ProgramFolder() + kSourceReaderModuleName;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      m.error = "cannot load the source reader " + path + (why ? std::string(": ") + why : "");
      return m;
    }
    m.probe = reinterpret_cast<QsSourceReaderProbe>(dlsym(handle, kSourceReaderProbeSymbol));
    m.count = reinterpret_cast<QsSourceReaderCount>(dlsym(handle, kSourceReaderCountSymbol));
    m.check = reinterpret_cast<QsSourceReaderCheck>(dlsym(handle, kSourceReaderCheckSymbol));
    if (!m.probe || !m.count || !m.check) {
      m.error = "the source reader " + path + " is incomplete";
    }
    return m;
  }();
  return module;
}

}  // namespace

bool ProbeSource(const std::string& path, SourceInfo& info, std::string& error) {
  if (const SourceNote* note = FindSourceNote(Notes(), path)) {
    info = note->info;
    return true;
  }
  const ReaderModule& module = Module();
  if (!module.error.empty()) {
    error = module.error;
    return false;
  }
  return module.probe(&path, &info, &error);
}

long long CountVideoPackets(const std::string& path) {
  const ReaderModule& module = Module();
  return module.error.empty() ? module.count(&path) : -1;
}

}  // namespace qs::avs

namespace qs::encoder {

void SourceReaderPreload::Start() {
  if (!loader_.joinable()) loader_ = std::thread([] { avs::Module(); });
}

void SourceReaderPreload::Wait() {
  if (loader_.joinable()) loader_.join();
}

std::string CheckOutput(const std::string& path, const OutputExpectation& expected) {
  const avs::ReaderModule& module = avs::Module();
  if (!module.error.empty()) return module.error;
  std::string verdict;
  module.check(&path, &expected, &verdict);
  return verdict;
}

}  // namespace qs::encoder
