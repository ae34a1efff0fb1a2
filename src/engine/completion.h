// What happens after the last job of a queue that ended normally: nothing,
// a balloon tip, a message, or - after a 30-second countdown that can be
// cancelled or cut short - ending the program, shutdown, standby or
// hibernation. Main thread only.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/power_control.h"

namespace qs {

enum class CompletionChoice {
  kNothing,
  kBalloonTip,
  kMessage,
  kExit,
  kShutdown,
  kStandby,
  kHibernate
};

inline constexpr const char* kConversionCompleteText = "Conversion complete!";

// Every word a completion choice is known by, one row per choice in menu
// order: the command line's value, the Settings menu's caption and the
// countdown window's question (empty where nothing is counted down).
struct CompletionWords {
  CompletionChoice choice;
  std::string_view option;    // "shutdown"
  std::string_view caption;   // "Shutdown"
  std::string_view question;  // "Shutdown?"
};
std::span<const CompletionWords> CompletionWordTable();
const CompletionWords& WordsOf(CompletionChoice choice);

// "nothing", "balloon", "message", "exit", "shutdown", "standby", "hibernate"
std::optional<CompletionChoice> CompletionChoiceFromName(std::string_view name);

// True for Exit, Shutdown, Standby and Hibernate.
bool NeedsCountdown(CompletionChoice choice);

// The countdown window's caption: "Exit?", "Shutdown?", "Standby?",
// "Hibernate?"; empty for the other choices.
std::string CountdownCaption(CompletionChoice choice);

// "OK (30)"
std::string CountdownButtonCaption(int seconds_left);

enum class PowerActionResult {
  kExitProgram,     // Exit: the caller closes the program the normal way
  kPowerRequested,  // the machine was asked to power off, stand by or hibernate
  kPowerFailed,     // the request was refused; the reason is in `error`
  kCloseWindow,     // any other choice: only the countdown window closes
};

// PowerAction: carries out `choice` through `power`.
PowerActionResult PowerAction(CompletionChoice choice, PowerControl& power, std::string* error);

// The countdown of the power-off window: Start sets 30; every tick shows
// "OK (<n>)" and counts down; after the tick that showed 1 (about 30 s) it
// stops and emits expired(). Ok() stops and emits expired() at once;
// Cancel() stops and emits cancelled(). The tick length can be shortened
// for tests.
class PowerOffCountdown : public QObject {
  Q_OBJECT
 public:
  explicit PowerOffCountdown(int interval_ms = 1000, QObject* parent = nullptr);

  void Start();
  void Ok();
  void Cancel();
  bool running() const { return timer_.isActive(); }
  int seconds_left() const { return countdown_; }

 signals:
  void buttonCaptionChanged(const QString& caption);
  void expired();
  void cancelled();

 private:
  void Tick();

  QTimer timer_;
  std::uint8_t countdown_ = 30;
};

}  // namespace qs
