// Keeping a queue's outputs off every file it must not write.
//
// Before a queue starts, each job's target is claimed in job order. A target
// that is a listed source (spelt any way, or the same file under another
// name), or that an earlier job of the same queue claimed, is never written:
// the job gets the first free numbered name instead ("clip_new.mp4" ->
// "clip_new(2).mp4", "clip_new(3).mp4", ...), and a numbered name is free
// only when no file of that name exists either. A target that is some other
// existing file is an older output: it is replaced, once the new one is
// whole. PlanJobs claims the targets, so the window and the command-line
// tool name their outputs alike.
//
// Where the folder's file system does not tell names apart by case (vfat,
// exFAT, a Windows share, an ext4 folder with case folding), "Clip_new.mp4"
// and "clip_new.mp4" are one file: names in such a folder are compared
// without regard to case.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "shared/same_file.h"

namespace qs {

// "/v/clip_new.mp4", 2 -> "/v/clip_new(2).mp4"; "/v/clip_new", 3 ->
// "/v/clip_new(3)".
std::string NumberedTargetName(std::string_view target, int number);

// Whether the file system of `folder` (or, while it does not exist yet, of
// the nearest folder above it, where it will be made) compares names
// without regard to case.
bool FolderFoldsCase(const std::string& folder);

// `name` with its case folded (Unicode case folding for UTF-8 text, ASCII
// letters alone for any other bytes).
std::string FoldedName(std::string_view name);

class TargetClaims {
 public:
  using CaseFoldTest = std::function<bool(const std::string& folder)>;

  // Every path in `sources` is reserved from the start. `folds_case` tells
  // whether a folder's names are compared without regard to case (tests
  // stand in for a file system they cannot mount).
  explicit TargetClaims(const std::vector<std::string>& sources,
                        CaseFoldTest folds_case = FolderFoldsCase);

  // `target` when it is free, otherwise the first free numbered name (in
  // absolute, lexically normal form); the name returned is reserved. Empty
  // when no free name was found. A numbered name taken by a file is free
  // only when `earlier_output` takes that file for this job's own older
  // output (a batch split over many processes must name its outputs alike
  // in each of them, whichever outputs the others have written by then).
  std::string Claim(const std::string& target,
                    const std::function<bool(const std::string&)>& earlier_output = {});

 private:
  void Reserve(const std::string& path);
  bool Reserved(const std::string& path);
  // The normal path, with the name folded where its folder folds case.
  std::string Key(const std::string& path);

  CaseFoldTest folds_case_;
  std::map<std::string, bool> folder_folds_case_;  // asked once per folder
  std::set<std::string> normal_paths_;
  std::set<FileIdentity> files_;
};

}  // namespace qs
