#pragma once

// What the leak checker of the sanitizer build leaves alone, as the text of a
// suppressions file. Every line names the library that holds the blocks, so
// it matches whether or not the machine has debugging symbols for the frames
// in between (a fresh machine names none of the dynamic loader's frames).
// - Qt keeps fontconfig's configuration for the whole run and never hands it
//   back: the same for every program and test that lays out text.
// - The preview player's media framework (GStreamer) loads GLib and the
//   sound-server client, whose blocks taken while they are loaded live until
//   exit; nothing of ours allocates through either library.
namespace qs::test {

inline constexpr const char kForeignLeakSuppressions[] =
    "leak:libfontconfig.so\n"
    "leak:libpulse.so\n"
    "leak:libglib-2.0.so\n";

}  // namespace qs::test
