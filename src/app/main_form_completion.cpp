// "On Completion": what happens after the last job of a queue that ended
// normally (never after Stop). "Do nothing" at every start; the choice is not
// saved. Exit, Shutdown, Standby and Hibernate count down in the power-off
// window first; the machine is only ever acted on through the engine's
// PowerControl, and a refusal is shown with its reason.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMessageBox>
#include <iterator>
#include <span>

#include "app/main_form.h"
#include "app/power_off_window.h"
#include "app/tray_icon.h"

namespace qs {
namespace {

// The menu items' object names, in the word table's (menu) order; a
// separator stands between "Message" and "Exit".
constexpr const char* kCompletionItemNames[] = {"Nothing1",  "BaloonTip1", "Message1",  "ExitPrg1",
                                                "Shutdown1", "Standby1",   "Hibernate1"};

// The logind call that was refused, named as the failing call is named in
// the title of a power failure.
const char* RefusedCallName(CompletionChoice choice) {
  switch (choice) {
    case CompletionChoice::kShutdown:
      return "PowerOff() Failed";
    case CompletionChoice::kStandby:
      return "Suspend() Failed";
    case CompletionChoice::kHibernate:
      return "Hibernate() Failed";
    default:
      return "Failed";
  }
}

}  // namespace

void TMainForm::CreateCompletionMenu(QMenu* menu) {
  auto* group = new QActionGroup(this);
  const std::span<const CompletionWords> words = CompletionWordTable();
  static_assert(std::size(kCompletionItemNames) == 7);
  for (std::size_t i = 0; i < words.size() && i < std::size(kCompletionItemNames); ++i) {
    const CompletionWords& item = words[i];
    if (item.choice == CompletionChoice::kExit) menu->addSeparator();
    auto* action = new QAction(
        QString::fromUtf8(item.caption.data(), static_cast<qsizetype>(item.caption.size())), group);
    action->setObjectName(kCompletionItemNames[i]);
    action->setCheckable(true);
    action->setChecked(item.choice == CompletionChoice::kNothing);
    menu->addAction(action);
    completion_actions_.emplace_back(item.choice, action);
  }
}

CompletionChoice TMainForm::CheckedCompletionChoice() const {
  for (const auto& [choice, action] : completion_actions_) {
    if (action->isChecked()) return choice;
  }
  return CompletionChoice::kNothing;
}

void TMainForm::RunCompletionAction() {
  const CompletionChoice choice = CheckedCompletionChoice();
  if (NeedsCountdown(choice)) {
    frmPowerOff_->ShowCountdown(QString::fromStdString(CountdownCaption(choice)));
  } else if (choice == CompletionChoice::kBalloonTip) {
    tray_->ShowBalloon(kConversionCompleteText);
  } else if (choice == CompletionChoice::kMessage) {
    // Modal, but without a nested event loop: nothing waits for its OK.
    auto* box = new QMessageBox(QMessageBox::Information, kProgramName, kConversionCompleteText,
                                QMessageBox::Ok, this);
    box->setObjectName("msgConversionComplete");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
  }
}

void TMainForm::PowerActionNow() {
  // The item checked now counts, not the one checked when the countdown
  // began.
  const CompletionChoice choice = CheckedCompletionChoice();
  std::string reason;
  switch (engine_->PerformPowerAction(choice, &reason)) {
    case PowerActionResult::kExitProgram:
      frmPowerOff_->hide();
      close();
      break;
    case PowerActionResult::kPowerRequested:
      // The window stays: after the machine wakes up it is still there.
      break;
    case PowerActionResult::kPowerFailed:
      ShowPowerFailure(choice, reason);
      break;
    case PowerActionResult::kCloseWindow:
      frmPowerOff_->hide();
      break;
  }
}

void TMainForm::ShowPowerFailure(CompletionChoice choice, const std::string& reason) {
  // No owner window: the box stands on its own, over the countdown window,
  // which stays open so that OK can try again or Cancel give up.
  auto* box = new QMessageBox(QMessageBox::Critical, RefusedCallName(choice), "Exit Error",
                              QMessageBox::Ok);
  box->setObjectName("msgPowerFailed");
  box->setInformativeText(QString::fromStdString(reason));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::ApplicationModal);
  box->show();
}

}  // namespace qs
