#include "engine/target_claims.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace qs {
namespace {

TEST(NumberedTargetName, NumberGoesBeforeTheExtension) {
  EXPECT_EQ(NumberedTargetName("/v/clip_new.mp4", 2), "/v/clip_new(2).mp4");
  EXPECT_EQ(NumberedTargetName("/v.d/clip_new", 3), "/v.d/clip_new(3)");
  EXPECT_EQ(NumberedTargetName("clip.b_new.vob", 12), "clip.b_new(12).vob");
}

TEST(TargetClaims, SourcesAndEarlierTargetsAreNeverGivenOut) {
  test::TempDir dir;
  const std::string source = dir.Write("party_new.mp4", "source");
  ASSERT_EQ(symlink(source.c_str(), dir.File("alias_new.mp4").c_str()), 0);
  dir.Write("clip_new(2).mp4", "someone else's file");
  TargetClaims claims({dir.File("party.mp4"), dir.path() + "/./party_new.mp4", dir.File("x.mov")});
  struct Step {
    std::string target;
    std::string given;
  } steps[] = {
      {dir.File("party_new.mp4"), dir.File("party_new(2).mp4")},       // a source
      {dir.File("alias_new.mp4"), dir.File("alias_new(2).mp4")},       // a source by another name
      {dir.File("clip_new.mp4"), dir.File("clip_new.mp4")},            // free
      {dir.File("sub/../clip_new.mp4"), dir.File("clip_new(3).mp4")},  // claimed; (2) exists
      {dir.File("clip_new.mp4"), dir.File("clip_new(4).mp4")},
      {dir.File("x.mov"), dir.File("x(2).mov")},  // the source itself
  };
  for (const Step& step : steps) EXPECT_EQ(claims.Claim(step.target), step.given) << step.target;
}

// A batch split over many processes must name its outputs alike in each,
// whatever the others have written already: a numbered name a file holds is
// taken when that file is the job's own earlier output, and passed over
// (as before) when it is anything else.
TEST(TargetClaims, EarlierOutputOfTheJobKeepsItsNumberedName) {
  test::TempDir dir;
  dir.Write("clip_new(2).mp4", "someone else's file");
  dir.Write("clip_new(3).mp4", "this job's output");
  auto own = [&](const std::string& candidate) {
    return test::ReadFile(candidate) == "this job's output";
  };
  TargetClaims claims({dir.File("clip_new.mp4")});
  EXPECT_EQ(claims.Claim(dir.File("clip_new.mp4"), own), dir.File("clip_new(3).mp4"));
  // Without the test a file at the name keeps it from being given out.
  TargetClaims plain({dir.File("clip_new.mp4")});
  EXPECT_EQ(plain.Claim(dir.File("clip_new.mp4")), dir.File("clip_new(4).mp4"));
}

// On a file system that folds case (vfat, a casefolded ext4 folder), names
// that differ only in case are one file; elsewhere they are two.
TEST(TargetClaims, NamesDifferingInCaseClashWhereTheFolderFoldsCase) {
  test::TempDir dir;
  const std::string folding = dir.File("usb");
  const std::string plain = dir.File("disk");
  auto folds = [&](const std::string& folder) { return folder == folding; };
  TargetClaims claims({folding + "/Source_New.mp4", plain + "/Source_New.mp4"}, folds);
  struct Step {
    std::string target;
    std::string given;
  } steps[] = {
      {folding + "/Clip_new.mp4", folding + "/Clip_new.mp4"},
      {folding + "/clip_new.mp4", folding + "/clip_new(2).mp4"},      // the same name
      {folding + "/CLIP_NEW.MP4", folding + "/CLIP_NEW(3).MP4"},      // (2) is taken too
      {folding + "/source_new.mp4", folding + "/source_new(2).mp4"},  // a source
      {folding + "/Été_new.mp4", folding + "/Été_new.mp4"},
      {folding + "/éTÉ_new.mp4", folding + "/éTÉ_new(2).mp4"},  // folded beyond ASCII
      {plain + "/Clip_new.mp4", plain + "/Clip_new.mp4"},
      {plain + "/clip_new.mp4", plain + "/clip_new.mp4"},  // another file here
      {plain + "/source_new.mp4", plain + "/source_new.mp4"},
  };
  for (const Step& step : steps) EXPECT_EQ(claims.Claim(step.target), step.given) << step.target;
}

TEST(FoldedName, FoldsUtf8TextAndAsciiLettersOfOtherBytes) {
  EXPECT_EQ(FoldedName("Clip_NEW.Mp4"), "clip_new.mp4");
  EXPECT_EQ(FoldedName("ÉTÉ.avi"), "été.avi");
  EXPECT_EQ(FoldedName("Stra\xdf"
                       "E.AVI"),
            "stra\xdf"
            "e.avi");  // Latin-1, not UTF-8
}

// A folder that does not exist yet is judged by the one it will be made in;
// a test machine's temporary folder (tmpfs, ext4 without the flag) does not
// fold case.
TEST(FolderFoldsCase, AnOrdinaryFolderAndOneNotYetMadeDoNotFold) {
  test::TempDir dir;
  EXPECT_FALSE(FolderFoldsCase(dir.path()));
  EXPECT_FALSE(FolderFoldsCase(dir.File("not/yet/made")));
}

}  // namespace
}  // namespace qs
