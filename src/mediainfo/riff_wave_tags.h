// The wave format tags a RIFF file holds in its own headers: the "fmt "
// chunk of a WAVE file, the "strf" chunk of each audio stream of an AVI
// file. FFmpeg hands over the sub-format's tag of an extensible wave format
// (0xFFFE) instead of the tag itself; the analysis shows what the file says.
//
// Reads at most the first kMaxRiffHeaderBytes of the file; a damaged or
// truncated header gives what could be read. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace qs {

inline constexpr std::size_t kMaxRiffHeaderBytes = 1u << 20;

// Stream number -> wave format tag, for the audio streams whose header could
// be read. A WAVE file's one stream is number 0; an AVI file's streams are
// numbered in the order of their "strl" lists. Empty for other files.
std::map<int, std::uint16_t> RiffWaveFormatTags(std::string_view header_bytes);
std::map<int, std::uint16_t> RiffWaveFormatTagsOfFile(const std::string& path);

}  // namespace qs
