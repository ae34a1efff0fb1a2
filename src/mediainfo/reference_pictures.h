// Which videos let a run-up from a key frame leave out the pictures that no
// other picture refers to. Private to mediainfo/.
//
// Leaving them out never changes another picture, as long as it is known
// before decoding that nothing refers to them: H.264 marks each picture
// (nal_ref_idc 0), MPEG-1 and MPEG-2 never refer to B-pictures, and H.265
// marks pictures no other picture of the same temporal sub-layer refers to,
// which are pictures nothing refers to when the stream has one sub-layer.
// Other codecs (MPEG-4 part 2 with B-pictures packed two to a packet,
// VP8/VP9 hidden frames, AV1) are decoded in full.
//
// The loop filter is never skipped: in H.264 and H.265 every reference
// picture is predicted from as it comes out of the filter, so a run-up
// without it would change the picture asked for.
#pragma once

extern "C" {
#include <libavcodec/codec_par.h>
}

namespace qs {

bool CanLeaveOutUnreferencedPictures(const AVCodecParameters& parameters);

}  // namespace qs
