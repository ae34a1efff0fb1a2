// The encoder front's legacy command line: the input is the argument list,
// one item per line. Any list is parsed or refused with a one-line reason.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "encoder/legacy_command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args(1);
  for (std::size_t k = 0; k < size; ++k) {
    if (data[k] == '\n')
      args.emplace_back();
    else
      args.back() += static_cast<char>(data[k]);
  }
  qs::encoder::LegacyCommand command;
  std::string error;
  if (!qs::encoder::ParseLegacyCommandLine(args, command, error) &&
      (error.empty() || error.find('\n') != std::string::npos)) {
    std::abort();
  }
  for (const auto& a : args) (void)qs::encoder::StripOneQuotePair(a);
  return 0;
}
