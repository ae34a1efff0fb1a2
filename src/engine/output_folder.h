// Making the output folder at the start of a conversion tick, with every
// missing parent, and saying which folder could not be made and why: a
// file in the way or a refusal of the file system, not only what FFmpeg
// later says about the missing folder ("No such file or directory").
//
// A plain function over the file system; any thread.
#pragma once

#include <string>

namespace qs {

// Makes `folder` and its missing parents. Empty when it is a folder now (or
// `folder` is empty); otherwise why not, naming the folder and the part of
// its path that could not be made: "cannot create the output folder
// /v/out/new: /v/out is not a folder".
std::string MakeOutputFolder(const std::string& folder);

}  // namespace qs
