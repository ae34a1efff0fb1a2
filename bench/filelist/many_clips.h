// Many tiny clips: benchmarks that add large lists make four short generated
// clips (AVI, MP4, MKV, MPEG) and `count` copies of them. Copies, not links:
// the file list takes two names of one file (same device and inode) for one
// entry. Needs the system ffmpeg.
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace qs::bench {

// Runs the system ffmpeg quietly with `args`; true when it exits 0.
inline bool RunFfmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"});
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The paths "clip00000.avi", "clip00001.mp4", ... in `dir`, in order; empty
// when the clips cannot be made.
inline std::vector<std::string> MakeManyClips(const std::filesystem::path& dir, int count) {
  const std::vector<std::string> kinds = {"avi", "mp4", "mkv", "mpg"};
  std::vector<std::string> clips;
  for (const std::string& ext : kinds) {
    const std::string clip = (dir / ("seed." + ext)).string();
    if (!RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-f", "lavfi",
                    "-i", "sine=frequency=440:sample_rate=44100:duration=1", "-pix_fmt", "yuv420p",
                    "-shortest", clip})) {
      std::fprintf(stderr, "cannot make the clips with ffmpeg\n");
      return {};
    }
    clips.push_back(clip);
  }
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const std::size_t kind = static_cast<std::size_t>(i) % kinds.size();
    char name[64];
    std::snprintf(name, sizeof name, "clip%05d.%s", i, kinds[kind].c_str());
    std::filesystem::copy_file(clips[kind], dir / name);
    paths.push_back((dir / name).string());
  }
  return paths;
}

}  // namespace qs::bench
