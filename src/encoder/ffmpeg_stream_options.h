// The output options of each stream of an encoding run: the FFmpeg encoder a
// legacy codec name stands for, and what that encoder needs in the output's
// container (pixel format, quality or bit rate, speed, colour, frame rate,
// sample rate, channels).
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "avs/script_host.h"
#include "encoder/legacy_command_line.h"

namespace qs::encoder {

using Args = std::vector<std::string>;

inline void Append(Args& to, std::initializer_list<std::string> items) {
  to.insert(to.end(), items.begin(), items.end());
}

// Old encoder names whose meaning moved to another FFmpeg encoder, and the
// codecs of the formats added after the first twelve.
std::string VideoEncoderFor(const std::string& old_name);

// HDR to SDR for an 8-bit output: to linear light, BT.709 primaries, the
// hable curve, then BT.709 in limited range.
inline constexpr const char* kToneMapChain =
    "zscale=t=linear:npl=100,format=gbrpf32le,zscale=p=bt709,tonemap=tonemap=hable:desat=0,"
    "zscale=t=bt709:m=bt709:r=tv,format=yuv420p";

// Whether the output is tone-mapped: an HDR source written with 8 bits by a
// format added after the first twelve (they name the bit depth).
bool ToneMapped(const LegacyCommand& c, const avs::FfmpegPlan& plan, const std::string& encoder);

// Video output options (after -f / -target) for `container`.
void AppendVideoOptions(const LegacyCommand& c, const avs::FfmpegPlan& plan,
                        const std::string& container, Args& args);

// Audio output options for a codec FFmpeg encodes.
void AppendAudioOptions(const LegacyCommand& c, const avs::FfmpegPlan& plan,
                        const std::string& container, Args& args);

}  // namespace qs::encoder
