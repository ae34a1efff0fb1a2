// The file information tree: the properties of one analysed file as nodes of
// a small read-only tree (the panel under the file list, and `--info` of the
// command-line tool).
#pragma once

#include <string>
#include <vector>

#include "mediainfo/video_file_info.h"

namespace qs {

struct InfoNode {
  std::string text;
  std::vector<InfoNode> children;
  bool expanded = false;
};

// The top-level nodes for an analysed file: "File format: ...", "Video
// Information:" with the video lines, and one "Audio Information:" node per
// audio stream. The first top-level node is the one to select. A file that no
// longer exists shows no tree at all: callers check that before building.
std::vector<InfoNode> BuildInfoTree(const cl_VideoFileInfo& info);

// The tree as text: one node per line, two blanks of indent per level below
// the top level, each line ended by '\n'.
std::string RenderInfoTree(const std::vector<InfoNode>& nodes);

}  // namespace qs
