#include <string>
#include <vector>

#include "encoder/front.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return qs::encoder::RunEncoderFront(args);
}
