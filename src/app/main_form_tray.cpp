// The window options under "Settings" ("Show tray icon", "Minimize to tray",
// "Always on top"), the tray icon with its menu, and the Priority menus. The
// options come from settings.xml and go back into it; the tray options apply
// once the window is created, "Always on top" at its first show. The
// priority is not saved: "Normal" at every start.
#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QTimer>

#include "app/main_form.h"
#include "app/power_off_window.h"
#include "app/preview_area.h"
#include "app/shell_links.h"
#include "app/tray_icon.h"
#include "engine/priority.h"

namespace qs {
namespace {

QAction* MakeCheckItem(const QString& caption, const char* name, QObject* parent) {
  auto* action = new QAction(caption, parent);
  action->setObjectName(name);
  action->setCheckable(true);
  return action;
}

constexpr const char* kPriorityNames[] = {"Idle1",        "BelowNormal1", "Normal1",
                                          "AboveNormal1", "High1",        "RealTime1"};
constexpr int kNormalPriority = 3;

}  // namespace

void TMainForm::CreateShell() {
  url_opener_ = services_.url_opener ? services_.url_opener : std::make_shared<DesktopUrlOpener>();
  CreateShellActions();

  mnSettings_->addAction(actTrayIcon_);
  mnSettings_->addAction(actMinimizeToTray_);
  mnSettings_->addAction(actAlwaysOnTop_);
  mnSettings_->addSeparator();
  QMenu* completion = mnSettings_->addMenu("On Completion");
  completion->setObjectName("ExitprogramWhenDone1");
  CreateCompletionMenu(completion);
  QMenu* priority = mnSettings_->addMenu("Priority");
  priority->setObjectName("Priority1");
  for (QAction* level : priority_actions_) priority->addAction(level);
  CreateSimultaneousMenu();

  mnHelp_->addAction(actHelpContents_);
  mnHelp_->addAction(actVisitWebsite_);
  mnHelp_->addAction(actMailSupport_);
  mnHelp_->addSeparator();
  mnHelp_->addAction(actAbout_);

  CreateTrayMenu();
  tray_ = new TrayIcon(this, mnTray_, services_.tray_available, services_.notifier);
  connect(engine_.get(), &ConversionEngine::progressChanged, this,
          [this](const QueueProgress& progress) {
            tray_->ShowProgress(progress);
            // The hint shows from the window's first show on.
            if (shown_once_) tray_->SetHint(QString::fromStdString(TrayHint(progress)));
          });

  frmPowerOff_ = new TfrmPowerOff(services_.countdown_interval_ms, this);
  connect(frmPowerOff_, &TfrmPowerOff::actNow, this, &TMainForm::PowerActionNow);
  connect(engine_.get(), &ConversionEngine::queueCompleted, this, &TMainForm::RunCompletionAction);

  // The options as read from the settings file; the tray ones apply now.
  actTrayIcon_->setChecked(options_.trayicon);
  actMinimizeToTray_->setChecked(options_.minimize);
  actAlwaysOnTop_->setChecked(options_.alwaysontop);
  TrayIcon1Click();
  MinimizeToTray1Click();
}

void TMainForm::CreateShellActions() {
  actTrayIcon_ = MakeCheckItem("Show tray icon", "TrayIcon1", this);
  actMinimizeToTray_ = MakeCheckItem("Minimize to tray", "MinimizeToTray1", this);
  actAlwaysOnTop_ = MakeCheckItem("Always on top", "AlwaysOnTop1", this);
  connect(actTrayIcon_, &QAction::triggered, this, &TMainForm::TrayIcon1Click);
  connect(actMinimizeToTray_, &QAction::triggered, this, &TMainForm::MinimizeToTray1Click);
  connect(actAlwaysOnTop_, &QAction::triggered, this, &TMainForm::AlwaysOnTop1Click);

  // One item per level, in both the main menu and the tray menu, so the two
  // always show the same level.
  auto* levels = new QActionGroup(this);
  for (int index = 1; index <= 6; ++index) {
    QAction* level = MakeCheckItem(QString::fromStdString(PriorityCaption(index)),
                                   kPriorityNames[index - 1], levels);
    level->setChecked(index == kNormalPriority);
    connect(level, &QAction::triggered, this, [this, index] { PriorityClick(index); });
    priority_actions_[static_cast<std::size_t>(index - 1)] = level;
  }

  // "Contents" carries twelve trailing blanks.
  actHelpContents_ = new QAction("Contents            ", this);
  actHelpContents_->setObjectName("Contents1");
  actHelpContents_->setShortcut(QKeySequence(Qt::Key_F1));
  actVisitWebsite_ = new QAction("Visit Website", this);
  actVisitWebsite_->setObjectName("VisitWebsite1");
  actMailSupport_ = new QAction("Mail Support", this);
  actMailSupport_->setObjectName("MailSupport1");
  actAbout_ = new QAction("About", this);
  actAbout_->setObjectName("About1");
  connect(actHelpContents_, &QAction::triggered, this, &TMainForm::HelpContentsClick);
  connect(actVisitWebsite_, &QAction::triggered, this, &TMainForm::VisitWebsiteClick);
  connect(actMailSupport_, &QAction::triggered, this, &TMainForm::MailSupportClick);
  connect(actAbout_, &QAction::triggered, this, &TMainForm::AboutClick);
}

void TMainForm::CreateTrayMenu() {
  mnTray_ = new QMenu(this);
  mnTray_->setObjectName("mnTray");
  QAction* show = mnTray_->addAction("Show");
  show->setObjectName("Show1");
  connect(show, &QAction::triggered, this, [this] { tray_->ShowWindow(); });
  QMenu* priority = mnTray_->addMenu("Priority");
  priority->setObjectName("Priority2");
  for (QAction* level : priority_actions_) priority->addAction(level);
  mnTray_->addSeparator();
  mnTray_->addAction(actVisitWebsite_);
  QAction* help = mnTray_->addAction("Help");
  help->setObjectName("Help2");
  connect(help, &QAction::triggered, this, &TMainForm::HelpContentsClick);
  mnTray_->addAction(actAbout_);
  mnTray_->addSeparator();
  mnTray_->addAction(actExit_);
}

void TMainForm::TrayIcon1Click() {
  tray_->SetShown(actTrayIcon_->isChecked());
}

void TMainForm::MinimizeToTray1Click() {
  tray_->SetMinimizeToTray(actMinimizeToTray_->isChecked());
}

void TMainForm::AlwaysOnTop1Click() {
  const bool on = actAlwaysOnTop_->isChecked();
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == on) return;
  // A changed flag hides the window; it comes back where it was.
  const bool was_visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, on);
  if (was_visible) show();
  preview_->RenewVideoSurface();
}

void TMainForm::PriorityClick(int index) {
  if (services_.set_priority) {
    services_.set_priority(index);
  } else {
    engine_->SetPriority(index);
  }
  priority_actions_[static_cast<std::size_t>(index - 1)]->setChecked(true);
}

}  // namespace qs
