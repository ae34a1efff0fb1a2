// Around the main window: the window options, the tray icon and minimizing
// to it, "On Completion" with the power-off countdown (on the fake
// PowerControl), the Priority menus, the help commands and the About box.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <set>

#include "app/about_box.h"
#include "app/desktop_notifier.h"
#include "app/power_off_window.h"
#include "app/shell_links.h"
#include "app/tray_icon.h"
#include "app_test_support.h"
#include "support/media_fixtures.h"

namespace qs {
namespace {

using test::WaitUntil;
using test::WindowFixture;

// Records each URL instead of opening it, so tests can check the addresses and their order.
class RecordingOpener : public UrlOpener {
 public:
  void Open(const QUrl& url) override { opened.push_back(url); }
  std::vector<QUrl> opened;
};

// Looks an action up by object name; a missing one is reported as a non-fatal failure naming it,
// and nullptr is returned.
QAction* Item(TMainForm& form, const char* name) {
  auto* action = form.findChild<QAction*>(name);
  EXPECT_NE(action, nullptr) << name;
  return action;
}

// The items of `menu`'s submenu `title`.
std::vector<QAction*> SubmenuItems(QMenu* menu, const QString& title) {
  // A match needs both a submenu and the exact caption, and the first such action wins.
  for (QAction* action : menu->actions()) {
    if (action->menu() && action->text() == title) {
      const QList<QAction*> items = action->menu()->actions();
      return {items.begin(), items.end()};
    }
  }
  // With no match a failure is added and an empty list comes back, so the caption comparison that
  // follows fails as well.
  ADD_FAILURE() << "no submenu " << title.toStdString();
  return {};
}

template <typename Actions>
std::vector<QString> Captions(const Actions& actions) {
  std::vector<QString> captions;
  // Separators come out as "-", so the expected lists can show where they fall.
  for (QAction* action : actions) captions.push_back(action->isSeparator() ? "-" : action->text());
  return captions;
}

// Only visible boxes with the given object name count, so boxes already closed or hidden are
// ignored.
std::vector<QMessageBox*> MessageBoxes(const QString& name) {
  std::vector<QMessageBox*> boxes;
  for (QWidget* widget : QApplication::allWidgets()) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    if (box && box->objectName() == name && box->isVisible()) boxes.push_back(box);
  }
  return boxes;
}

// Closes every message box whatever its name or visibility, then processes events so the closes
// take effect before the next step.
void CloseMessageBoxes() {
  for (QWidget* widget : QApplication::allWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget)) box->close();
  }
  QCoreApplication::processEvents();
}

TEST(WindowOptions, RestoredAtStartAndWrittenBack) {
  // Runs once with all three options off and once with all on, each time with a fresh fixture and
  // settings file.
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    WindowFixture w;
    SettingsOptions options = DefaultSettingsOptions();
    options.trayicon = on;
    options.minimize = on;
    options.alwaysontop = on;
    test::WriteSettings(w.settings_path(), {}, {}, options);
    TMainForm& form = w.Open();
    // One round of events lets the window apply its restored state before it is checked.
    QCoreApplication::processEvents();

    EXPECT_EQ(Item(form, "TrayIcon1")->isChecked(), on);
    EXPECT_EQ(Item(form, "MinimizeToTray1")->isChecked(), on);
    EXPECT_EQ(Item(form, "AlwaysOnTop1")->isChecked(), on);
    EXPECT_EQ(form.tray()->visible(), on);
    EXPECT_EQ(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), on);
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(form.tray()->hint(), "Qova Strandel");

    // Each click flips the mark and applies it; the file gets the marks.
    for (const char* name : {"TrayIcon1", "MinimizeToTray1", "AlwaysOnTop1"}) {
      Item(form, name)->trigger();
    }
    EXPECT_EQ(form.tray()->visible(), !on);
    EXPECT_EQ(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), !on);
    EXPECT_TRUE(form.isVisible());
    // Saving is forced at once instead of being waited for, then the file is read back into a
    // fresh Settings.
    ASSERT_TRUE(form.SaveSettingsNow());
    Settings saved;
    ASSERT_TRUE(LoadSettings(w.settings_path(), saved));
    EXPECT_EQ(saved.options.trayicon, !on);
    EXPECT_EQ(saved.options.minimize, !on);
    EXPECT_EQ(saved.options.alwaysontop, !on);
  }
}

TEST(WindowOptions, MenusHoldTheirItemsInOrder) {
  WindowFixture w;
  TMainForm& form = w.Open();
  EXPECT_EQ(Captions(form.settings_menu()->actions()),
            (std::vector<QString>{"Show tray icon", "Minimize to tray", "Always on top", "-",
                                  "On Completion", "Priority", "Simultaneous conversions"}));
  EXPECT_EQ(Captions(SubmenuItems(form.settings_menu(), "On Completion")),
            (std::vector<QString>{"Do nothing", "Baloon tip", "Message", "-", "Exit", "Shutdown",
                                  "Standby", "Hibernate"}));
  // The trailing spaces in the first help caption are part of the expected text.
  EXPECT_EQ(Captions(form.help_menu()->actions()),
            (std::vector<QString>{"Contents            ", "Visit Website", "Mail Support", "-",
                                  "About"}));
  EXPECT_EQ(Captions(form.tray_menu()->actions()),
            (std::vector<QString>{"Show", "Priority", "-", "Visit Website", "Help", "About", "-",
                                  "Exit"}));
  EXPECT_TRUE(Item(form, "Nothing1")->isChecked());  // at every start
  EXPECT_TRUE(Item(form, "Normal1")->isChecked());
}

TEST(WindowOptions, MinimizingHidesToTheTrayOnlyWhereThereIsOne) {
  for (const bool tray_available : {true, false}) {
    SCOPED_TRACE(tray_available);
    WindowFixture w;
    MainFormServices services = w.Services();
    // The tray check is replaced by a fixed answer, so both branches run on any desktop.
    services.tray_available = [tray_available] { return tray_available; };
    TMainForm& form = w.OpenWith(services);
    // "Minimize to tray" is turned on while the tray-icon option stays off.
    Item(form, "MinimizeToTray1")->trigger();
    form.showMinimized();
    // Events are processed twice so the minimize and anything it queues have both run before the
    // checks.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    if (!tray_available) {
      // No tray to come back from: the window stays minimized, reachable.
      EXPECT_TRUE(form.isVisible());
      EXPECT_TRUE(form.isMinimized());
      EXPECT_FALSE(form.tray()->visible());
      continue;
    }
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(form.tray()->visible());
    form.tray_menu()->actions().front()->trigger();  // "Show"
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.isMinimized());
    // The icon stays; the option's mark is not changed by this.
    EXPECT_TRUE(form.tray()->visible());
    EXPECT_FALSE(Item(form, "TrayIcon1")->isChecked());
  }
}

TEST(Priority, BothMenusShowTheLevelChosenInEither) {
  WindowFixture w;
  MainFormServices services = w.Services();
  std::vector<int> levels_set;
  // The hook only records the number it receives and leaves the process priority unchanged.
  services.set_priority = [&](int index) { levels_set.push_back(index); };
  TMainForm& form = w.OpenWith(services);
  const std::vector<QAction*> main_items = SubmenuItems(form.settings_menu(), "Priority");
  const std::vector<QAction*> tray_items = SubmenuItems(form.tray_menu(), "Priority");
  const std::vector<QString> captions{"Idle",         "Below Normal", "Normal",
                                      "Above Normal", "High",         "Real Time"};
  ASSERT_EQ(Captions(main_items), captions);
  ASSERT_EQ(Captions(tray_items), captions);

  // Returns 1-based positions of the checked items, the numbering the hook calls are expected to
  // use: "High" sits at index 4 and so appears as 5.
  auto checked = [](const std::vector<QAction*>& items) {
    std::vector<int> rows;
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (items[i]->isChecked()) rows.push_back(static_cast<int>(i) + 1);
    }
    return rows;
  };
  tray_items[4]->trigger();  // "High" in the tray
  EXPECT_EQ(checked(main_items), std::vector<int>{5});
  EXPECT_EQ(checked(tray_items), std::vector<int>{5});
  main_items[0]->trigger();  // "Idle" in the main menu
  EXPECT_EQ(checked(tray_items), std::vector<int>{1});
  // Exactly one hook call per trigger: marking a level in one menu updates the other menu without
  // a second call.
  EXPECT_EQ(levels_set, (std::vector<int>{5, 1}));
}

// The completion action after the last job, with the countdown ticking
// every `interval_ms`.
struct CompletionFixture {
  // The fake power control is placed on the fixture before Services() is taken, so the form
  // receives it; with power_succeeds false the fake refuses every request.
  explicit CompletionFixture(int interval_ms, bool power_succeeds = true) {
    w.power = std::make_shared<FakePowerControl>(nullptr, power_succeeds);
    MainFormServices services = w.Services();
    services.countdown_interval_ms = interval_ms;
    form = &w.OpenWith(services);
  }
  // Any message boxes a test opened are closed when the fixture goes away.
  ~CompletionFixture() { CloseMessageBoxes(); }
  void Choose(const char* name) { Item(*form, name)->trigger(); }
  // Emits the engine's completion signal directly, as if the last job had ended, without running
  // any conversion.
  void QueueEnds() { emit form->engine().queueCompleted(); }
  TfrmPowerOff& countdown() { return *form->frmPowerOff(); }

  WindowFixture w;
  TMainForm* form = nullptr;
};

// A private session bus (a dbus-daemon of the test's own) with a stand-in
// for the desktop's notification service that records what it is told.
class FakeNotificationService : public QDBusVirtualObject {
 public:
  // Handles only Notify calls: each one is recorded and answered with the running call count as
  // the notification id, so the caller gets a reply rather than a timeout.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != "Notify") return false;
    calls.push_back(message.arguments());
    connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(calls.size()))));
    return true;
  }
  QString introspect(const QString&) const override { return {}; }
  std::vector<QList<QVariant>> calls;
};

struct PrivateSessionBus {
  PrivateSessionBus() {
    // --print-address makes the daemon write its bus address, and --nofork keeps it as the child
    // process that the destructor kills.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    // On any startup failure the constructor returns early and leaves both connections null, so
    // ready() is false.
    if (!daemon.waitForStarted(5000)) return;
    // The address is the daemon's first line on standard output.
    for (int waited = 0; !daemon.canReadLine() && waited < 20; ++waited)
      daemon.waitForReadyRead(500);
    if (!daemon.canReadLine()) return;
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    // Two named connections to the same bus: one serves notifications and the other is handed to
    // the notifier as its client, so each call really travels over the bus.
    service_bus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, "notification-service"));
    client_bus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address, "notification-client"));
    service_bus->registerVirtualObject("/org/freedesktop/Notifications", &service);
    service_bus->registerService("org.freedesktop.Notifications");
  }
  ~PrivateSessionBus() {
    // Named connections are dropped before the daemon is killed and reaped.
    if (service_bus) QDBusConnection::disconnectFromBus("notification-service");
    if (client_bus) QDBusConnection::disconnectFromBus("notification-client");
    daemon.kill();
    daemon.waitForFinished(5000);
  }
  bool ready() const {
    // Both connections are created together, so whenever client_bus is set, service_bus is too.
    return client_bus && client_bus->isConnected() && service_bus->isConnected();
  }

  QProcess daemon;
  QString address;
  FakeNotificationService service;
  std::unique_ptr<QDBusConnection> service_bus;
  std::unique_ptr<QDBusConnection> client_bus;
};

TEST(Completion, TheBalloonBecomesADesktopNotificationWhenTheTrayCannotShowIt) {
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.ready()) << "no private dbus-daemon (install-deps installs dbus-daemon)";
  WindowFixture w;
  MainFormServices services = w.Services();
  services.notifier = std::make_shared<FreedesktopNotifier>(*bus.client_bus);
  bool tray = true;
  // The flag is captured by reference so the test can change later what the desktop reports.
  services.tray_available = [&tray] { return tray; };
  TMainForm& form = w.OpenWith(services);
  // A desktop with a tray, the icon hidden (the default).
  Item(form, "BaloonTip1")->trigger();
  emit form.engine().queueCompleted();
  ASSERT_TRUE(WaitUntil([&] { return !bus.service.calls.empty(); }));
  const QList<QVariant>& call = bus.service.calls.front();
  // Notify takes eight arguments under the freedesktop notification spec; index 0 is the
  // application name, 3 the summary and 4 the body.
  ASSERT_EQ(call.size(), 8);
  EXPECT_EQ(call[0].toString(), "Qova Strandel");  // the program
  EXPECT_EQ(call[3].toString(), "Qova Strandel");  // the title
  EXPECT_EQ(call[4].toString(), "Conversion complete!");
  // Exactly one notification is sent per completion.
  EXPECT_EQ(bus.service.calls.size(), 1u);

  // The icon on, but no tray on the desktop (GNOME's default): the same.
  tray = false;
  // The mark is set to on and the click handler is called directly, instead of trigger(), so the
  // mark is not toggled off.
  Item(form, "TrayIcon1")->setChecked(true);
  form.TrayIcon1Click();
  emit form.engine().queueCompleted();
  EXPECT_TRUE(WaitUntil([&] { return bus.service.calls.size() == 2; }));
}

TEST(Completion, MessageAndNothing) {
  // The interval hardly matters here, since no countdown is expected to run.
  CompletionFixture c(1000);
  c.QueueEnds();  // "Do nothing"
  QCoreApplication::processEvents();
  EXPECT_TRUE(MessageBoxes("msgConversionComplete").empty());
  EXPECT_FALSE(c.countdown().isVisible());

  c.Choose("Message1");
  c.QueueEnds();
  // The box is found right after the signal with no event round in between, so it is shown without
  // blocking.
  const std::vector<QMessageBox*> boxes = MessageBoxes("msgConversionComplete");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->text(), "Conversion complete!");
  EXPECT_EQ(boxes[0]->icon(), QMessageBox::Information);
  EXPECT_EQ(boxes[0]->buttons().size(), 1);
}

TEST(Completion, TheCountdownShowsEverySecondAndActsAfterThirty) {
  // A 2 ms tick lets all thirty steps finish well within the 5 s wait.
  CompletionFixture c(2);
  c.Choose("Shutdown1");
  std::vector<QString> captions;
  // Every caption change is collected, including the one made when the window first appears.
  QObject::connect(&c.countdown().countdown(), &PowerOffCountdown::buttonCaptionChanged,
                   [&](const QString& caption) { captions.push_back(caption); });
  c.QueueEnds();
  EXPECT_TRUE(c.countdown().isVisible());
  EXPECT_EQ(c.countdown().windowTitle(), "Shutdown?");
  EXPECT_EQ(c.countdown().size(), QSize(179, 51));
  EXPECT_FALSE(c.countdown().windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_EQ(c.countdown().btOK()->text(), "OK (30)");
  ASSERT_TRUE(WaitUntil([&] { return !c.w.power->requests.empty(); }, 5000));
  // Shown at once, then one tick for each of 30 ... 1; the last one acts.
  ASSERT_EQ(captions.size(), 31u);
  EXPECT_EQ(captions[1], "OK (30)");
  EXPECT_EQ(captions[30], "OK (1)");
  // Only one request is made, after the last tick.
  EXPECT_EQ(c.w.power->requests, std::vector<PowerOperation>{PowerOperation::kPowerOff});
  // The window stays after a power action, its countdown stopped.
  EXPECT_TRUE(c.countdown().isVisible());
  EXPECT_EQ(c.countdown().btOK()->text(), "OK (1)");
  EXPECT_FALSE(c.countdown().countdown().running());
}

TEST(Completion, OkActsAtOnceCancelAndEscDoNothing) {
  struct Case {
    const char* item;
    const char* press;  // "ok", "cancel", "esc"
    std::vector<PowerOperation> requests;
  };
  // Each case gets a fresh fixture, and the 60 s interval keeps the countdown from acting on its
  // own.
  const Case cases[] = {
      {"Standby1", "ok", {PowerOperation::kSuspend}},
      {"Hibernate1", "ok", {PowerOperation::kHibernate}},
      {"Shutdown1", "cancel", {}},
      {"Shutdown1", "esc", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.item) + " " + k.press);
    CompletionFixture c(60000);
    c.Choose(k.item);
    c.QueueEnds();
    ASSERT_TRUE(c.countdown().isVisible());
    if (std::string(k.press) == "ok") {
      c.countdown().btOK()->click();
      // OK acts at once and leaves the window shown, the same as a countdown that has run out.
      EXPECT_TRUE(c.countdown().isVisible());
    } else if (std::string(k.press) == "cancel") {
      c.countdown().btCancel()->click();
      EXPECT_FALSE(c.countdown().isVisible());
    } else {
      // Esc goes to the countdown window as a key press, and must close it just as Cancel does.
      QTest::keyClick(&c.countdown(), Qt::Key_Escape);
      EXPECT_FALSE(c.countdown().isVisible());
    }
    EXPECT_FALSE(c.countdown().countdown().running());
    EXPECT_EQ(c.w.power->requests, k.requests);
    EXPECT_TRUE(c.form->isVisible());
  }
}

TEST(Completion, ExitClosesTheWindowWithoutTouchingThePower) {
  CompletionFixture c(60000);
  bool closed = false;
  QObject::connect(c.form, &TMainForm::windowClosed, [&] { closed = true; });
  c.Choose("ExitPrg1");
  c.QueueEnds();
  EXPECT_EQ(c.countdown().windowTitle(), "Exit?");
  c.countdown().btOK()->click();
  // windowClosed is already emitted by the time click() returns, with no event round in between.
  EXPECT_TRUE(closed);
  EXPECT_FALSE(c.form->isVisible());
  EXPECT_FALSE(c.countdown().isVisible());
  EXPECT_TRUE(c.w.power->requests.empty());
}

TEST(Completion, ARefusalIsShownWithItsReasonAndTheCountdownStays) {
  // The fake refuses, and its reason text is expected to appear as the message box's informative
  // text.
  CompletionFixture c(60000, /*power_succeeds=*/false);
  c.Choose("Shutdown1");
  c.QueueEnds();
  c.countdown().btOK()->click();
  const std::vector<QMessageBox*> boxes = MessageBoxes("msgPowerFailed");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->windowTitle(), "PowerOff() Failed");
  EXPECT_EQ(boxes[0]->text(), "Exit Error");
  EXPECT_EQ(boxes[0]->informativeText(), "refused by the fake");
  EXPECT_TRUE(c.countdown().isVisible());
}

TEST(Completion, AConversionAnimatesTheTrayAndTheMessageComesOnceAtTheEnd) {
  WindowFixture w;
  // Starts from a copy of the stock settings file, which is what this real conversion of two clips
  // runs with.
  std::filesystem::copy_file(QS_STARTING_SETTINGS, w.settings_path());
  const std::string one = w.dir.File("one.avi"), two = w.dir.File("two.avi");
  ASSERT_TRUE(test::MakeClip(one, 2.0, 160, 120, "25", false));
  std::filesystem::copy_file(one, two);
  TMainForm& form = w.Open({one, two});
  Item(form, "Message1")->trigger();
  int completions = 0;
  QObject::connect(&form.engine(), &ConversionEngine::queueCompleted, [&] { ++completions; });

  std::set<int> frames;
  std::set<QString> hints;
  form.btStart()->click();
  // The predicate records the tray frame and hint on every poll, so the sets gather what was shown
  // during the conversion.
  ASSERT_TRUE(WaitUntil(
      [&] {
        frames.insert(form.tray()->frame());
        hints.insert(form.tray()->hint());
        // One message, after the last job only.
        if (form.engine().jobs().size() == 1) {
          EXPECT_TRUE(MessageBoxes("msgConversionComplete").empty());
        }
        return test::QueueIdle(form);
      },
      60000));
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(MessageBoxes("msgConversionComplete").size(), 1u);
  EXPECT_GT(frames.size(), 1u);  // the frames turned
  EXPECT_TRUE(std::any_of(hints.begin(), hints.end(),
                          [](const QString& hint) { return hint.endsWith("% converted"); }));
  // When the queue ends, the animation stops on frame 0 and the hint goes back to the program's
  // name.
  EXPECT_EQ(form.tray()->frame(), 0);
  EXPECT_FALSE(form.tray()->animating());
  EXPECT_EQ(form.tray()->hint(), "Qova Strandel");
  CloseMessageBoxes();
}

TEST(Help, CommandsOpenTheirAddresses) {
  WindowFixture w;
  MainFormServices services = w.Services();
  auto opener = std::make_shared<RecordingOpener>();
  services.url_opener = opener;
  TMainForm& form = w.OpenWith(services);
  const QString saved_folder = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent("/"));  // the help comes from the program folder all the same
  form.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // F1 is sent to the window once it has been confirmed active.
  QTest::keyClick(&form, Qt::Key_F1);
  // The folder is restored before any assertion can end the test early.
  QDir::setCurrent(saved_folder);
  ASSERT_EQ(opener->opened.size(), 1u);
  // The help file is found under the fixture's folder even though the current folder is "/".
  EXPECT_EQ(opener->opened[0],
            QUrl::fromLocalFile(QString::fromStdString(w.dir.path()) + "/help/index.html"));

  Item(form, "VisitWebsite1")->trigger();
  Item(form, "MailSupport1")->trigger();
  Item(form, "Help2")->trigger();  // the tray menu's "Help"
  ASSERT_EQ(opener->opened.size(), 4u);
  // Only the scheme of the website address is checked.
  EXPECT_EQ(opener->opened[1].scheme(), "https");
  // The mail link carries its subject percent-encoded.
  EXPECT_EQ(opener->opened[2].toEncoded(),
            "mailto:support@qova-strandel.org?subject=Qova%20Strandel%202.32");
  // The tray menu's "Help" opens the same file as F1.
  EXPECT_EQ(opener->opened[3], opener->opened[0]);
}

TEST(Help, TheAboutBoxIsMadeOnceAndClosesWithOkEnterAndEsc) {
  WindowFixture w;
  MainFormServices services = w.Services();
  auto opener = std::make_shared<RecordingOpener>();
  services.url_opener = opener;
  TMainForm& form = w.OpenWith(services);
  EXPECT_EQ(form.frmAbout(), nullptr);  // made on first use
  TfrmAbout* first = nullptr;
  for (const char* way : {"ok", "enter", "esc"}) {
    SCOPED_TRACE(way);
    Item(form, "About1")->trigger();
    TfrmAbout* about = form.frmAbout();
    ASSERT_NE(about, nullptr);
    if (!first) first = about;
    // Every opening reuses the window made the first time.
    EXPECT_EQ(about, first);
    ASSERT_TRUE(about->isVisible());
    EXPECT_EQ(about->windowTitle(), "About");
    EXPECT_EQ(about->size(), QSize(359, 157));
    if (std::string(way) == "ok") {
      about->btOK()->click();
    } else {
      QTest::keyClick(about, std::string(way) == "enter" ? Qt::Key_Return : Qt::Key_Escape);
    }
    EXPECT_FALSE(about->isVisible());
  }
  // The link signals are emitted with empty text, so the addresses opened must come from the box
  // itself rather than from the link argument.
  emit first->lbWebsite()->linkActivated("");
  emit first->lbMail()->linkActivated("");
  ASSERT_EQ(opener->opened.size(), 2u);
  EXPECT_EQ(opener->opened[0], WebsiteUrl());
  EXPECT_EQ(opener->opened[1], SupportMailUrl("Qova Strandel 2.32"));
}

}  // namespace
}  // namespace qs
