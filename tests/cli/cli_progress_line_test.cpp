/*
 * Tests the formatting helpers of cli_run: FormatClock, ProgressLine, ExitStatusForSignal and
 * EscapeLineText.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include "cli/cli_run.h"

namespace qs::cli {
namespace {

TEST(CliProgressLine, ClockAndProgressLine) {
  EXPECT_EQ(FormatClock(0), "00:00");
  // Fractions of a second are dropped, not rounded.
  EXPECT_EQ(FormatClock(42.9), "00:42");
  EXPECT_EQ(FormatClock(725), "12:05");
  // Past an hour an unpadded hour field is added. Below zero the clock shows 00:00.
  EXPECT_EQ(FormatClock(3723), "1:02:03");
  EXPECT_EQ(FormatClock(-5), "00:00");
  QueueProgress p;
  p.state = QueueState::kRunning;
  p.job_number = 2;
  p.job_count = 3;
  p.job_active = true;
  p.current_frame = 57;
  p.total_frames = 228;
  p.percent = 25;
  p.frames_per_second = 25;
  // 25% after 10 s: 30 s left.
  EXPECT_EQ(ProgressLine(p, 10), "[2/3]  25%  25 fps  elapsed 00:10  left 00:30");
  // No frame count: the frame number, no time left.
  p = {QueueState::kRunning, 1, 1, true, 812, 0, 0, std::nullopt};
  EXPECT_EQ(ProgressLine(p, 65), "[1/1]  frame 812  elapsed 01:05");
  // A frame count with nothing done yet shows 0%, no fps (unset) and no time left.
  p = {QueueState::kRunning, 1, 1, true, 0, 228, 0, std::nullopt};
  EXPECT_EQ(ProgressLine(p, 1), "[1/1]  0%  elapsed 00:01");
  // Jobs at once: the sums, the whole run's time, no time left.
  p = {QueueState::kRunning, 7, 40, true, 150, 300, 50, 60, 2};
  EXPECT_EQ(ProgressLine(p, 72, true), "[7/40]  2 running  50%  60 fps  elapsed 01:12");
  // The status is 128 plus the signal number: SIGINT 2 gives 130, SIGTERM 15 gives 143, SIGHUP 1
  // gives 129.
  EXPECT_EQ(ExitStatusForSignal(SIGINT), 130);
  EXPECT_EQ(ExitStatusForSignal(SIGTERM), 143);
  EXPECT_EQ(ExitStatusForSignal(SIGHUP), 129);
}

TEST(CliProgressLine, EscapeLineText) {
  EXPECT_EQ(EscapeLineText("/v/plain ü.mp4"), "/v/plain ü.mp4");
  // Backslash is doubled and newline, carriage return and tab get short escapes, so one name stays
  // on one tab-separated line.
  EXPECT_EQ(EscapeLineText("a\nb\rc\td\\e"), "a\\nb\\rc\\td\\\\e");
  // Other control bytes, DEL included, become \x with two lowercase hex digits. Non-ASCII bytes
  // such as ü above pass through unchanged.
  EXPECT_EQ(EscapeLineText(std::string("\x01\x1f\x7f", 3)), "\\x01\\x1f\\x7f");
  // The explicit length keeps the NUL byte in the string so that its escape is tested.
  EXPECT_EQ(EscapeLineText(std::string("a\0b", 3)), "a\\x00b");
}

}  // namespace
}  // namespace qs::cli
