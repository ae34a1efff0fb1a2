#include "mediainfo/display_turn.h"

#include <cmath>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace qs {

DisplayTurn DisplayTurnOfMatrix(const std::int32_t* matrix) {
  DisplayTurn turn;
  if (matrix == nullptr) return turn;
  // av_display_rotation_get gives the counter-clockwise angle; the clockwise
  // one is brought into [0, 360), with a little slack below 360 for rounding.
  double degrees = -std::round(av_display_rotation_get(matrix));
  if (std::isnan(degrees)) return turn;
  degrees -= 360 * std::floor(degrees / 360 + 0.9 / 360);
  if (std::fabs(degrees - 90) < 1.0) {
    // A mirrored matrix (positive [3]) turns and flips in one transposition.
    turn = {90, true, matrix[3] <= 0, false};
  } else if (std::fabs(degrees - 180) < 1.0) {
    turn = {180, false, matrix[0] < 0, matrix[4] < 0};
  } else if (std::fabs(degrees - 270) < 1.0) {
    turn = {270, true, matrix[3] < 0, true};
  }
  return turn;
}

DisplayTurn DisplayTurnOf(const AVStream* stream) {
  if (stream == nullptr) return {};
  std::size_t size = 0;
  const std::uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
  if (data == nullptr || size < 9 * sizeof(std::int32_t)) return {};
  return DisplayTurnOfMatrix(reinterpret_cast<const std::int32_t*>(data));
}

}  // namespace qs
