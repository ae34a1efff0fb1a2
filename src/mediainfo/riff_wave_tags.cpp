/*
 * Reads wave format tags out of the raw header bytes of a RIFF file. The bytes are split into
 * chunks, each an id, a little-endian 32-bit size and a body padded to an even length. In a WAVE
 * form the first "fmt " chunk gives stream 0's tag. In an AVI form the first "hdrl" list is walked
 * for "strl" lists, each counted as one stream, and the "strh" type and "strf" tag are read from
 * each. RiffWaveFormatTagsOfFile reads at most kMaxRiffHeaderBytes and parses whatever it got, so
 * a short file yields only the chunks that fit.
 */
#include "mediainfo/riff_wave_tags.h"

#include <fstream>
#include <optional>
#include <vector>

namespace qs {
namespace {

std::uint32_t Le32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Builds the value from the highest byte down: bytes 01 02 00 00 give 0x201, that is 513.
  for (int i = 3; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

std::uint16_t Le16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                    static_cast<unsigned char>(bytes[at + 1]) << 8);
}

struct Chunk {
  std::string_view id;
  std::string_view body;       // cut at the end of what was read
  std::string_view list_type;  // "LIST" chunks: their type; the body then follows it
};

// The chunks of `area`, in order; stops at the first one that does not fit.
std::vector<Chunk> Chunks(std::string_view area) {
  std::vector<Chunk> chunks;
  std::size_t at = 0;
  // Each chunk needs an 8-byte header; fewer bytes left end the list.
  while (area.size() - at >= 8) {
    Chunk chunk;
    chunk.id = area.substr(at, 4);
    const std::uint64_t size = Le32(area, at + 4);
    const std::size_t begin = at + 8;
    const std::size_t available = area.size() - begin;
    // A size beyond what was read is clipped, so the chunk keeps the rest of the bytes as its body
    // and ends the scan below.
    const std::size_t length = size < available ? static_cast<std::size_t>(size) : available;
    chunk.body = area.substr(begin, length);
    // A LIST body under 4 bytes keeps no type and matches no list test.
    if (chunk.id == "LIST" && chunk.body.size() >= 4) {
      chunk.list_type = chunk.body.substr(0, 4);
      chunk.body = chunk.body.substr(4);
    }
    chunks.push_back(chunk);
    if (size >= available) break;
    // An odd size skips one pad byte: a 5-byte body puts the next chunk at begin + 6.
    at = begin + static_cast<std::size_t>(size) + (size & 1);  // chunks are word-aligned
  }
  return chunks;
}

std::optional<std::uint16_t> FormatTag(std::string_view format_chunk) {
  if (format_chunk.size() < 2) return std::nullopt;
  return Le16(format_chunk, 0);
}

}  // namespace

std::map<int, std::uint16_t> RiffWaveFormatTags(std::string_view bytes) {
  std::map<int, std::uint16_t> tags;
  // The form type sits after "RIFF" and the 4-byte size.
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF") return tags;
  const std::string_view form = bytes.substr(8, 4);
  const std::vector<Chunk> top = Chunks(bytes.substr(12));
  if (form == "WAVE") {
    for (const Chunk& chunk : top) {
      if (chunk.id != "fmt ") continue;
      // Only the first "fmt " chunk is looked at; one under 2 bytes gives no tag but still ends
      // the search.
      if (auto tag = FormatTag(chunk.body)) tags[0] = *tag;
      break;
    }
    return tags;
  }
  if (form != "AVI ") return tags;
  for (const Chunk& header : top) {
    if (header.list_type != "hdrl") continue;
    // Every "strl" list counts, video ones too, so the numbers follow the stream order.
    int stream = 0;
    for (const Chunk& list : Chunks(header.body)) {
      if (list.list_type != "strl") continue;
      std::string_view type;
      std::optional<std::uint16_t> tag;
      for (const Chunk& chunk : Chunks(list.body)) {
        // Should a list hold several "strh" or "strf" chunks, the last of each wins.
        if (chunk.id == "strh" && chunk.body.size() >= 4) type = chunk.body.substr(0, 4);
        if (chunk.id == "strf") tag = FormatTag(chunk.body);
      }
      if (type == "auds" && tag) tags[stream] = *tag;
      ++stream;
    }
    break;
  }
  return tags;
}

std::map<int, std::uint16_t> RiffWaveFormatTagsOfFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::string bytes(kMaxRiffHeaderBytes, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A file shorter than the limit leaves only the bytes actually read.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return RiffWaveFormatTags(bytes);
}

}  // namespace qs
