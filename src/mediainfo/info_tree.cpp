/*
 * Turns the text fields of an analysed file into an InfoNode tree and prints that tree as indented
 * text. BuildInfoTree skips labelled lines whose value is empty or only spaces. RenderInfoTree
 * walks the finished tree depth first.
 */
#include "mediainfo/info_tree.h"

namespace qs {

namespace {

// An empty string also counts as blank, because find_first_not_of finds nothing in it.
bool Blank(const std::string& text) {
  return text.find_first_not_of(' ') == std::string::npos;
}

void AddIfNotBlank(std::vector<InfoNode>& nodes, const char* label, const std::string& value) {
  // The labels carry their own padding, so the value follows the label's spaces directly.
  if (!Blank(value)) nodes.push_back(InfoNode{label + value, {}, false});
}

std::string AspectLine(const std::string& aspect) {
  // Only these exact strings are named as ratios. Any other form, such as "1.78", is shown as
  // given.
  if (aspect == "1.333") return "Aspect ratio:    4:3";
  if (aspect == "1.777") return "Aspect ratio:    16:9";
  return "Aspect ratio:    " + aspect;
}

// Each node's line comes first, then its children two spaces deeper. An empty list adds nothing.
void RenderNodes(const std::vector<InfoNode>& nodes, int level, std::string& out) {
  for (const InfoNode& node : nodes) {
    out.append(static_cast<std::size_t>(level) * 2, ' ');
    out += node.text;
    out += '\n';
    RenderNodes(node.children, level + 1, out);
  }
}

}  // namespace

std::vector<InfoNode> BuildInfoTree(const cl_VideoFileInfo& info) {
  std::vector<InfoNode> top;
  // The first node is expanded like every node the panel selects; it has no
  // children, so this only matters to views that show the state.
  top.push_back(InfoNode{"File format: " + info.file_format, {}, true});

  const cl_Video_Info& video = info.video;
  InfoNode video_node{"Video Information:", {}, false};
  AddIfNotBlank(video_node.children, "Codec:            ", video.codec);
  AddIfNotBlank(video_node.children, "Duration:         ", video.duration);
  // Unlike the other lines, this one tests only for empty, so a width or height of spaces still
  // counts as present.
  if (!video.width.empty() && !video.height.empty())
    video_node.children.push_back(
        InfoNode{"Resolution:      " + video.width + " x " + video.height, {}, false});
  // The frame rate appears only when an aspect does. The video node is expanded only then too, so
  // without an aspect it stays collapsed.
  if (!Blank(video.aspect)) {
    video_node.children.push_back(InfoNode{AspectLine(video.aspect), {}, false});
    AddIfNotBlank(video_node.children, "Frame rate:     ", video.frame_rate);
    video_node.expanded = true;
  }
  if (!video.bit_depth.empty()) {
    video_node.children.push_back(
        InfoNode{"Bit depth:        " + video.bit_depth + " bit", {}, false});
  }
  AddIfNotBlank(video_node.children, "HDR:              ", video.hdr);
  top.push_back(std::move(video_node));

  int position = 0;
  for (const cl_Audio_Info& audio : info.audio_streams) {
    // Streams are numbered from 1, in the order of info.audio_streams. Each stream gets its own
    // "Audio Information:" parent that holds just that stream.
    InfoNode stream{"Stream #" + std::to_string(++position), {}, true};
    AddIfNotBlank(stream.children, "Codec:             ", audio.codec);
    AddIfNotBlank(stream.children, "Channels:         ", audio.channels);
    AddIfNotBlank(stream.children, "Bitrate:             ", audio.bit_rate);
    AddIfNotBlank(stream.children, "Sample rate:    ", audio.sample_rate);
    AddIfNotBlank(stream.children, "BPS:                ", audio.bits_per_sample);
    top.push_back(InfoNode{"Audio Information:", {std::move(stream)}, true});
  }
  return top;
}

std::string RenderInfoTree(const std::vector<InfoNode>& nodes) {
  std::string out;
  RenderNodes(nodes, 0, out);
  return out;
}

}  // namespace qs
