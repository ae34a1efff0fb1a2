#include "engine/completion.h"

namespace qs {

std::string PowerOperationName(PowerOperation operation) {
  switch (operation) {
    case PowerOperation::kPowerOff:
      return "Shutdown";
    case PowerOperation::kSuspend:
      return "Standby";
    case PowerOperation::kHibernate:
      return "Hibernate";
  }
  return "";
}

std::optional<CompletionChoice> CompletionChoiceFromName(std::string_view name) {
  struct Row {
    std::string_view name;
    CompletionChoice choice;
  };
  static constexpr Row kRows[] = {
      {"nothing", CompletionChoice::kNothing},    {"balloon", CompletionChoice::kBalloonTip},
      {"message", CompletionChoice::kMessage},    {"exit", CompletionChoice::kExit},
      {"shutdown", CompletionChoice::kShutdown},  {"standby", CompletionChoice::kStandby},
      {"hibernate", CompletionChoice::kHibernate}};
  for (const auto& row : kRows) {
    if (row.name == name) return row.choice;
  }
  return std::nullopt;
}

bool NeedsCountdown(CompletionChoice choice) {
  return !CountdownCaption(choice).empty();
}

std::string CountdownCaption(CompletionChoice choice) {
  switch (choice) {
    case CompletionChoice::kExit:
      return "Exit?";
    case CompletionChoice::kShutdown:
      return "Shutdown?";
    case CompletionChoice::kStandby:
      return "Standby?";
    case CompletionChoice::kHibernate:
      return "Hibernate?";
    default:
      return "";
  }
}

std::string CountdownButtonCaption(int seconds_left) {
  return "OK (" + std::to_string(seconds_left) + ")";
}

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
  countdown_ = 30;
  emit buttonCaptionChanged(QString::fromStdString(CountdownButtonCaption(countdown_)));
  timer_.start();
}

void PowerOffCountdown::Tick() {
  emit buttonCaptionChanged(QString::fromStdString(CountdownButtonCaption(countdown_)));
  const bool last = countdown_ == 1;
  --countdown_;
  if (last) {
    timer_.stop();
    emit expired();
  }
}

void PowerOffCountdown::Ok() {
  timer_.stop();
  emit expired();
}

void PowerOffCountdown::Cancel() {
  timer_.stop();
  emit cancelled();
}

}  // namespace qs
