// qova-strandel: the converter's window.
#include "app/program_start.h"

int main(int argc, char** argv) {
  return qs::RunWindowProgram(argc, argv);
}
