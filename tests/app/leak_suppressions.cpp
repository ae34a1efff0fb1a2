// The leak checker of the sanitizer build reads these. Qt keeps fontconfig's
// configuration for the whole run and never hands it back, so fontconfig's
// blocks are still held at exit: not a leak of ours, and the same for every
// test that lays out text.
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
