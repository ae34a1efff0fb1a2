// The start-up every front end makes: numbers keep their point, stop
// signals (and stop requests) arrive as a Qt signal, and the old handlers come back afterwards.
#include "engine/program_start.h"

#include <gtest/gtest.h>

#include <clocale>
#include <csignal>

#include "support/qt_events.h"

namespace qs {
namespace {

volatile std::sig_atomic_t g_old_handler_calls = 0;
void OldHandler(int) {
  g_old_handler_calls = g_old_handler_calls + 1;
}

TEST(ProgramStart, StopSignalsArriveOnTheEventLoopAndOldHandlersComeBack) {
  std::signal(SIGTERM, OldHandler);
  {
    ProgramStart start;
    std::vector<int> received;
    QObject::connect(&start, &ProgramStart::stopRequested,
                     [&](int sig) { received.push_back(sig); });
    std::raise(SIGTERM);
    ASSERT_TRUE(test::RunEventsUntil([&] { return !received.empty(); }, 5));
    std::raise(SIGINT);
    ASSERT_TRUE(test::RunEventsUntil([&] { return received.size() == 2; }, 5));
    std::raise(SIGHUP);  // a closed terminal
    ASSERT_TRUE(test::RunEventsUntil([&] { return received.size() == 3; }, 5));
    // A reason found by the program itself arrives the same way, later.
    start.RequestStop(SIGPIPE);
    EXPECT_EQ(received.size(), 3u);
    ASSERT_TRUE(test::RunEventsUntil([&] { return received.size() == 4; }, 5));
    EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGINT, SIGHUP, SIGPIPE}));
    EXPECT_EQ(g_old_handler_calls, 0);
  }
  std::raise(SIGTERM);
  EXPECT_EQ(g_old_handler_calls, 1);
  std::signal(SIGTERM, SIG_DFL);
}

TEST(ProgramStart, NumbersKeepTheirPointWhateverTheLanguage) {
  ASSERT_NE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"), nullptr) << "locales-all is needed";
  ASSERT_STREQ(std::localeconv()->decimal_point, ",");
  ProgramStart start;
  EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

}  // namespace
}  // namespace qs
