// The leak checker of the sanitizer build reads these. Qt keeps fontconfig's
// configuration for the whole run and never hands it back, so fontconfig's
// blocks are still held at exit: not a leak of ours, and the same for every
// test that lays out text. Qt Multimedia's media back end (the GStreamer
// integration with its device monitor and sound-server connection) is made
// once per process on the first player and lives until exit, the same way;
// so do the blocks GLib takes while it is loaded, and the paint buffers of
// the video widget's inner window, which that window never hands back.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:QPlatformMediaIntegration::instance\n"
         "leak:QVideoWindow::event\n"
         "leak:_dl_init\n";
}
