/*
 * Entry point that passes the arguments after the program name to the encoder front.
 */
#include <string>
#include <vector>

#include "encoder/front.h"
#include "shared/program_environment.h"

int main(int argc, char** argv) {
  qs::ProgramEnvironment::Current();  // read once, before anything else
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return qs::encoder::RunEncoderFront(args);
}
