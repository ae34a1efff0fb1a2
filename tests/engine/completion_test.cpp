/*
 * Checks the completion choices a finished queue can take. Each name maps to a choice, and the
 * exit and power choices in the table carry a countdown caption. PowerAction sends shutdown,
 * standby and hibernate to the power control, while exit and message only tell the caller what to
 * close. PowerOffCountdown is driven through a Qt event loop: Start shows the caption, each tick
 * lowers it, and it emits expired at the end, cancelled on Cancel, or expired at once on Ok.
 */
#include "engine/completion.h"

#include <gtest/gtest.h>
#include <QEventLoop>
#include <QTimer>

#include "engine/power_control_fake.h"

namespace qs {
namespace {

TEST(Completion, ChoicesAndCaptions) {
  struct Row {
    const char* name;
    CompletionChoice choice;
    const char* caption;
  } rows[] = {{"nothing", CompletionChoice::kNothing, ""},
              {"balloon", CompletionChoice::kBalloonTip, ""},
              {"message", CompletionChoice::kMessage, ""},
              {"exit", CompletionChoice::kExit, "Exit?"},
              {"shutdown", CompletionChoice::kShutdown, "Shutdown?"},
              {"standby", CompletionChoice::kStandby, "Standby?"},
              {"hibernate", CompletionChoice::kHibernate, "Hibernate?"}};
  for (const auto& row : rows) {
    EXPECT_EQ(CompletionChoiceFromName(row.name), row.choice) << row.name;
    EXPECT_EQ(CountdownCaption(row.choice), row.caption) << row.name;
    // A choice needs a countdown exactly when its caption is non-empty, so the empty captions in
    // the table also mark the choices that act at once.
    EXPECT_EQ(NeedsCountdown(row.choice), *row.caption != '\0') << row.name;
  }
  // Name lookup is case-sensitive: a capitalised name gives no choice.
  EXPECT_EQ(CompletionChoiceFromName("Shutdown"), std::nullopt);
  EXPECT_EQ(CountdownButtonCaption(12), "OK (12)");
}

TEST(Completion, PowerActionGoesThroughPowerControlOnly) {
  FakePowerControl power;
  std::string error;
  EXPECT_EQ(PowerAction(CompletionChoice::kShutdown, power, &error),
            PowerActionResult::kPowerRequested);
  EXPECT_EQ(PowerAction(CompletionChoice::kStandby, power, &error),
            PowerActionResult::kPowerRequested);
  EXPECT_EQ(PowerAction(CompletionChoice::kHibernate, power, &error),
            PowerActionResult::kPowerRequested);
  EXPECT_EQ(PowerAction(CompletionChoice::kExit, power, &error), PowerActionResult::kExitProgram);
  EXPECT_EQ(PowerAction(CompletionChoice::kMessage, power, &error),
            PowerActionResult::kCloseWindow);
  // The fake records each request in order. Exit and message added none, so only three operations
  // appear: kShutdown as kPowerOff, kStandby as kSuspend, and kHibernate as itself.
  EXPECT_EQ(power.requests,
            (std::vector<PowerOperation>{PowerOperation::kPowerOff, PowerOperation::kSuspend,
                                         PowerOperation::kHibernate}));
  // With a fake that refuses its requests, the action reports kPowerFailed and leaves a reason in
  // error.
  FakePowerControl refusing(nullptr, false);
  EXPECT_EQ(PowerAction(CompletionChoice::kShutdown, refusing, &error),
            PowerActionResult::kPowerFailed);
  EXPECT_FALSE(error.empty());
}

TEST(PowerOffCountdown, CountsThirtyTicksThenExpires) {
  // With 1 here, the thirty ticks end well inside the five-second guard below. The 1000 of the
  // next test keeps the countdown running until it is cancelled or confirmed.
  PowerOffCountdown countdown(1);
  std::vector<std::string> captions;
  int expired = 0;
  QEventLoop loop;
  QObject::connect(&countdown, &PowerOffCountdown::buttonCaptionChanged,
                   [&](const QString& c) { captions.push_back(c.toStdString()); });
  QObject::connect(&countdown, &PowerOffCountdown::expired, [&] {
    ++expired;
    loop.quit();
  });
  // If expired never fires, this guard timer still quits the loop, so the expectations below fail
  // instead of the test hanging.
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  countdown.Start();
  loop.exec();
  EXPECT_EQ(expired, 1);
  EXPECT_FALSE(countdown.running());
  // "OK (30)" on showing, then one caption per tick: 30 down to 1.
  ASSERT_EQ(captions.size(), 31u);
  EXPECT_EQ(captions[0], "OK (30)");
  // The first tick repeats the caption shown on start, so the captions after index 0 read 30 down
  // to 1, which gives a size of 31.
  EXPECT_EQ(captions[1], "OK (30)");
  EXPECT_EQ(captions.back(), "OK (1)");
}

TEST(PowerOffCountdown, CancelAndOk) {
  PowerOffCountdown countdown(1000);
  int expired = 0, cancelled = 0;
  QObject::connect(&countdown, &PowerOffCountdown::expired, [&] { ++expired; });
  QObject::connect(&countdown, &PowerOffCountdown::cancelled, [&] { ++cancelled; });
  countdown.Start();
  countdown.Cancel();
  EXPECT_FALSE(countdown.running());
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(expired, 0);
  // A cancelled countdown can be started again.
  countdown.Start();
  countdown.Ok();  // acts at once
  EXPECT_EQ(expired, 1);
  EXPECT_FALSE(countdown.running());
}

}  // namespace
}  // namespace qs
