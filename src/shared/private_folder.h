// A private temporary folder of one run: made fresh with a unique name under
// the temporary folder, readable and writable by its owner alone (mkdtemp
// makes it 0700), and removed with everything in it when its owner is done.
// Files a run made elsewhere (a script host's pre-pass results, say) can be
// handed to it, to go with it.
//
// A run killed outright cannot remove its folder; the next run of the same
// kind does (RemoveAbandoned). So that it never takes a live run's folder,
// each folder holds a lock file that its owner keeps locked (flock) for as
// long as it holds the folder: the kernel drops the lock with the process,
// however it ends.
//
// Thread use: one owner; not shared between threads.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qs {

class PrivateFolder {
 public:
  PrivateFolder() = default;
  // Removes the folder and the adopted files.
  ~PrivateFolder() { Remove(); }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Makes "<parent>/<prefix>-XXXXXX". `parent` is usually
  // ProgramEnvironment::temp_folder. False, with
  // "Cannot create a temporary folder in "<parent>"" in `error`, when it
  // cannot be made; a folder made before is removed first.
  bool Create(const std::string& parent, std::string_view prefix, std::string& error);

  // Files outside the folder that are removed with it.
  void Adopt(const std::vector<std::string>& files);

  // Removes the folder with its contents and the adopted files; the object
  // can be created again afterwards. Never follows a link out of the folder.
  void Remove();

  // The folder, without a trailing '/'; empty until created.
  const std::string& path() const { return path_; }

  // Removes the folders "<parent>/<prefix>-XXXXXX" that Create made for a
  // run of this user which is gone (their lock is free). Folders of live
  // runs, of other users, and any without the lock file are left alone.
  // Returns how many were removed.
  static int RemoveAbandoned(const std::string& parent, std::string_view prefix);

 private:
  std::string path_;
  int lock_fd_ = -1;  // the lock file, locked while the folder is ours
  std::vector<std::string> adopted_;
};

}  // namespace qs
