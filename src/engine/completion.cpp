/*
 * Keeps one table of every completion choice's command-line word, menu caption and countdown
 * question, and turns a choice into a power request or a window outcome. Each lookup scans that
 * table in menu order. PowerOffCountdown drives the countdown with a QTimer: it emits the button
 * caption on every tick, then emits either expired() or cancelled().
 */
#include "engine/completion.h"

namespace qs {

namespace {

// "Baloon tip" is the menu's own spelling.
constexpr CompletionWords kWords[] = {
    {CompletionChoice::kNothing, "nothing", "Do nothing", ""},
    {CompletionChoice::kBalloonTip, "balloon", "Baloon tip", ""},
    {CompletionChoice::kMessage, "message", "Message", ""},
    {CompletionChoice::kExit, "exit", "Exit", "Exit?"},
    {CompletionChoice::kShutdown, "shutdown", "Shutdown", "Shutdown?"},
    {CompletionChoice::kStandby, "standby", "Standby", "Standby?"},
    {CompletionChoice::kHibernate, "hibernate", "Hibernate", "Hibernate?"},
};

}  // namespace

std::span<const CompletionWords> CompletionWordTable() {
  return kWords;
}

// A choice missing from the table falls back to row 0 ("nothing"), whose empty question means no
// countdown.
const CompletionWords& WordsOf(CompletionChoice choice) {
  for (const CompletionWords& words : kWords) {
    if (words.choice == choice) return words;
  }
  return kWords[0];
}

// Power operations are named by their menu captions, so kSuspend gives "Standby".
std::string PowerOperationName(PowerOperation operation) {
  switch (operation) {
    case PowerOperation::kPowerOff:
      return std::string(WordsOf(CompletionChoice::kShutdown).caption);
    case PowerOperation::kSuspend:
      return std::string(WordsOf(CompletionChoice::kStandby).caption);
    case PowerOperation::kHibernate:
      return std::string(WordsOf(CompletionChoice::kHibernate).caption);
  }
  return "";
}

// The match is exact and case-sensitive against the option column, so "Shutdown" gives nullopt.
std::optional<CompletionChoice> CompletionChoiceFromName(std::string_view name) {
  for (const CompletionWords& words : kWords) {
    if (words.option == name) return words.choice;
  }
  return std::nullopt;
}

// True just where the question column is not empty, which is the last four rows.
bool NeedsCountdown(CompletionChoice choice) {
  return !CountdownCaption(choice).empty();
}

std::string CountdownCaption(CompletionChoice choice) {
  return std::string(WordsOf(choice).question);
}

std::string CountdownButtonCaption(int seconds_left) {
  return "OK (" + std::to_string(seconds_left) + ")";
}

// Exit returns before `power` is touched; nothing, balloon and message reach the default case and
// make no power call.
PowerActionResult PowerAction(CompletionChoice choice, PowerControl& power, std::string* error) {
  std::optional<PowerOperation> operation;
  switch (choice) {
    case CompletionChoice::kExit:
      return PowerActionResult::kExitProgram;
    case CompletionChoice::kShutdown:
      operation = PowerOperation::kPowerOff;
      break;
    case CompletionChoice::kStandby:
      operation = PowerOperation::kSuspend;
      break;
    case CompletionChoice::kHibernate:
      operation = PowerOperation::kHibernate;
      break;
    default:
      return PowerActionResult::kCloseWindow;
  }
  return power.Perform(*operation, error) ? PowerActionResult::kPowerRequested
                                          : PowerActionResult::kPowerFailed;
}

PowerOffCountdown::PowerOffCountdown(int interval_ms, QObject* parent) : QObject(parent) {
  timer_.setInterval(interval_ms);
  connect(&timer_, &QTimer::timeout, this, &PowerOffCountdown::Tick);
}

void PowerOffCountdown::Start() {
  // Start shows "OK (30)" at once, and the first tick shows 30 again, because Tick emits before it
  // decrements.
  countdown_ = 30;
  emit buttonCaptionChanged(QString::fromStdString(CountdownButtonCaption(countdown_)));
  timer_.start();
}

void PowerOffCountdown::Tick() {
  emit buttonCaptionChanged(QString::fromStdString(CountdownButtonCaption(countdown_)));
  // The test comes before the decrement: the 30th tick shows "OK (1)", the count reaches 0, and
  // expired() fires about 30 intervals after Start.
  const bool last = countdown_ == 1;
  --countdown_;
  if (last) {
    timer_.stop();
    emit expired();
  }
}

void PowerOffCountdown::Ok() {
  // The timer stops before the signal, so no tick can follow expired() or cancelled().
  timer_.stop();
  emit expired();
}

void PowerOffCountdown::Cancel() {
  timer_.stop();
  emit cancelled();
}

}  // namespace qs
