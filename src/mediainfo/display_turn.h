// How a video stream's pictures are turned to be shown: the rotation in its
// display matrix (phone videos carry one), mapped the way FFmpeg's converter
// applies it when it turns the frames, so that what we analyse, show and crop
// is the picture that the conversion produces.
#pragma once

#include <cstdint>

struct AVStream;

namespace qs {

struct DisplayTurn {
  int degrees = 0;         // clockwise: 0, 90, 180 or 270 (other angles are not turned)
  bool transpose = false;  // rows become columns (90 and 270): width and height swap
  // Applied after the transposition.
  bool mirror = false;  // left and right swap
  bool flip = false;    // top and bottom swap

  int ShownWidth(int stored_width, int stored_height) const {
    return transpose ? stored_height : stored_width;
  }
  int ShownHeight(int stored_width, int stored_height) const {
    return transpose ? stored_width : stored_height;
  }
};

// The turn of a display matrix (nine 16.16 and 2.30 fixed-point numbers);
// none for an empty pointer or an angle that is not a multiple of 90 degrees.
DisplayTurn DisplayTurnOfMatrix(const std::int32_t* matrix);

// The turn of a stream's display matrix side data; none without one.
DisplayTurn DisplayTurnOf(const AVStream* stream);

}  // namespace qs
