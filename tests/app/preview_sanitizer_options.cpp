// The preview tests start Qt Multimedia's back end, whose blocks live until
// exit (see leak_suppressions.cpp). The system libraries are built without
// frame pointers, so the leak checker's quick unwinding stops inside them
// and never reaches the frames the suppressions name; this program unwinds
// fully instead. It is slower, which is why the preview tests have a program
// of their own.
extern "C" const char* __asan_default_options();

extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
