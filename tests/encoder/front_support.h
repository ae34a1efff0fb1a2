// Helpers for running the built encoder front on generated clips.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace qs::test {

// <build>/bin/data/ffmpeg
std::string FrontPath();

// A script the way the conversion engine writes one for a plain source.
std::string PlainScript(const std::string& source, const std::string& fps = "25");

// ffprobe's fields of one stream ("v:0", "a:0") or of the format ("format"),
// key -> value; empty when the stream does not exist.
std::map<std::string, std::string> Probe(const std::string& path, const std::string& which);

// Splits a space-separated token list (no quoting).
std::vector<std::string> Tokens(const std::string& text);

}  // namespace qs::test
