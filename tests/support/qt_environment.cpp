// Compiled into every test program that links qs_test_qt: one Qt Core
// application for the whole program.
#include "support/qt_events.h"

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new qs::test::QtEnvironment);

}  // namespace
