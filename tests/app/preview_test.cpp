// The preview player: selecting an entry loads it without playing, "Play"
// plays it, the entry being converted is never loaded.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QAction>
#include <QMediaPlayer>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QVideoSink>
#include <QVideoWidget>

#include <filesystem>

#include "app/file_list_view.h"
#include "app/preview_area.h"
#include "app_test_support.h"
#include "support/media_fixtures.h"

namespace qs {
namespace {

using test::WaitUntil;
using test::WindowFixture;

// Selects the row first and then calls the list's click handler directly, so the handler runs
// against the newly selected row without any mouse event being sent.
void ClickRow(TMainForm& form, int row) {
  form.lvConvFiles()->selectRow(row);
  form.lvConvFilesClick();
}

// Builds the same local-file URL the preview reports from loaded(), so comparisons go through one
// conversion.
QUrl FileUrl(const std::string& path) {
  return QUrl::fromLocalFile(QString::fromStdString(path));
}

// Walks the player through three stages: selecting loads a clip but leaves it stopped, Play makes
// its position advance, and a file removed from disk empties the player.
TEST(Preview, SelectingLoadsWithoutPlayingAndPlayPlays) {
  WindowFixture w;
  const std::string clip = w.dir.File("clip.mp4");
  // A real two-second 160×120 clip, so the media back end can actually load and play it.
  ASSERT_TRUE(test::MakeClip(clip, 2.0, 160, 120, "25", true));
  // A one-byte file that is deleted before its row is clicked, so that entry points at nothing on
  // disk.
  const std::string gone = w.dir.Write("gone.avi", "x");
  MainFormServices services = w.Services();
  // Every test in this file switches the preview player on in the services before opening the
  // form.
  services.preview_player = true;
  TMainForm& form = w.OpenWith(services, {clip, gone});
  PreviewArea& preview = *form.preview();
  EXPECT_TRUE(preview.picture_shown());  // the idle picture until a file is chosen
  EXPECT_EQ(preview.volume_slider()->value(), 50);

  ClickRow(form, 0);
  EXPECT_EQ(preview.loaded(), FileUrl(clip));
  EXPECT_FALSE(preview.picture_shown());
  EXPECT_FALSE(preview.screen_panel()->isHidden());
  ASSERT_NE(preview.player(), nullptr);
  QMediaPlayer& player = *preview.player();
  // Loading happens asynchronously in the back end, so the test polls for up to 10 s and prints
  // the status and error text if it times out.
  ASSERT_TRUE(WaitUntil([&] { return player.mediaStatus() == QMediaPlayer::LoadedMedia; }, 10000))
      << player.mediaStatus() << " " << player.errorString().toStdString();
  // Loaded but stopped: selecting an entry alone must not start playback.
  EXPECT_EQ(player.playbackState(), QMediaPlayer::StoppedState);

  form.play_action()->trigger();
  // A position above zero shows that playback really advanced, not only that the state changed.
  ASSERT_TRUE(WaitUntil([&] { return player.position() > 0; }, 10000))
      << player.playbackState() << " " << player.errorString().toStdString();
  EXPECT_EQ(player.playbackState(), QMediaPlayer::PlayingState);

  // A file that vanished: the player is emptied, the picture shows.
  std::filesystem::remove(gone);
  // Row 1's file was removed after the list had been built.
  ClickRow(form, 1);
  EXPECT_TRUE(preview.loaded().isEmpty());
  EXPECT_TRUE(preview.picture_shown());
  // The same player object is stopped, so the earlier clip does not keep playing behind the
  // picture.
  EXPECT_EQ(player.playbackState(), QMediaPlayer::StoppedState);
}

// Toggling "always on top" rebuilds the window, and the player must then draw into a new video
// widget and still deliver frames there.
TEST(Preview, PlaysOnAfterTheWindowIsMadeAnewForAlwaysOnTop) {
  WindowFixture w;
  const std::string clip = w.dir.File("clip.mp4");
  ASSERT_TRUE(test::MakeClip(clip, 4.0, 160, 120, "25", true));
  MainFormServices services = w.Services();
  services.preview_player = true;
  TMainForm& form = w.OpenWith(services, {clip});
  PreviewArea& preview = *form.preview();
  ClickRow(form, 0);
  ASSERT_NE(preview.player(), nullptr);
  QMediaPlayer& player = *preview.player();
  ASSERT_TRUE(WaitUntil([&] { return player.mediaStatus() == QMediaPlayer::LoadedMedia; }, 10000));
  // Kept so it can be compared with the widget that exists after the window is rebuilt.
  QVideoWidget* before = preview.video_widget();

  auto* on_top = form.findChild<QAction*>("AlwaysOnTop1");
  ASSERT_NE(on_top, nullptr);
  on_top->trigger();  // the window is made anew with the new flag
  ASSERT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QVideoWidget* after = preview.video_widget();
  // A surface made after the window's, and the one the player draws into.
  EXPECT_NE(after, before);
  // The player's output is the new surface, not the widget from before the rebuild.
  EXPECT_EQ(player.videoOutput(), after);
  EXPECT_FALSE(after->isHidden());

  int frames = 0;
  // Counting frames that reach the new widget's sink shows video really lands there; requiring
  // more than three rules out a single stray frame.
  QObject::connect(after->videoSink(), &QVideoSink::videoFrameChanged, [&] { ++frames; });
  form.play_action()->trigger();
  EXPECT_TRUE(WaitUntil([&] { return frames > 3; }, 10000))
      << player.playbackState() << " " << player.errorString().toStdString();
  // Playback is stopped before the fixture tears the form down.
  player.stop();
}

TEST(Preview, TheEntryBeingConvertedIsNeverLoaded) {
  WindowFixture w;
  // A fake encoder script that prints one progress line and then sleeps in the background while
  // the shell waits, so the conversion stays in progress until it is killed.
  const std::string encoder =
      w.dir.Write("hanging-ffmpeg", "#!/bin/sh\nprintf 'frame=   5 fps=0.0\\r'\nsleep 60 & wait\n");
  chmod(encoder.c_str(), 0755);
  MainFormServices services = w.Services();
  services.engine.encoder_path = encoder;
  // A short kill grace period keeps the final Stop quick against the hanging script.
  services.engine.kill_grace_ms = 300;
  services.preview_player = true;
  SettingsOptions options = DefaultSettingsOptions();
  options.preset = "MPEG 4";
  // The saved settings select a preset, so Start has something to run with.
  test::WriteSettings(w.settings_path(), {"MPEG 4"}, {}, options);
  const std::string one = w.dir.File("one.mp4"), two = w.dir.File("two.mp4");
  // "two" is made first and copied to "one", so both entries hold the same valid clip.
  ASSERT_TRUE(test::MakeClip(two, 1.0, 160, 120, "25", false));
  std::filesystem::copy_file(two, one);
  TMainForm& form = w.OpenWith(services, {one, two});
  // Both files must finish being analysed before rows are clicked, so the list is settled.
  ASSERT_TRUE(WaitUntil([&] { return !form.file_list().AnalysesPending(); }));
  PreviewArea& preview = *form.preview();
  ClickRow(form, 1);
  ASSERT_EQ(preview.loaded(), FileUrl(two));

  form.btStart()->click();
  // A positive pid means the script is running, with the first entry in conversion.
  ASSERT_TRUE(WaitUntil([&] { return form.engine().encoder_pid() > 0; }));
  ClickRow(form, 0);  // "one" is being converted
  EXPECT_TRUE(preview.picture_shown());
  EXPECT_TRUE(preview.screen_panel()->isHidden());
  EXPECT_EQ(preview.loaded(), FileUrl(two));  // what it held before
  // Play starts that, behind the picture.
  form.play_action()->trigger();
  EXPECT_EQ(preview.loaded(), FileUrl(two));
  EXPECT_TRUE(preview.picture_shown());
  ClickRow(form, 1);  // another entry loads as ever
  EXPECT_FALSE(preview.picture_shown());

  form.btStart()->click();  // Stop
  // Waiting for the job list to empty lets the engine finish stopping the script before the
  // fixture goes away.
  ASSERT_TRUE(WaitUntil([&] { return form.engine().jobs().empty(); }));
}

}  // namespace
}  // namespace qs
