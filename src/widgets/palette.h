// Colours for several curves on one chart that readers with any common colour-vision deficiency
// can tell apart: the Okabe–Ito palette (without its black and yellow, which vanish on the white
// back plane or among the axes), in the order they are handed out.
#pragma once

#include <QColor>

#include <array>
#include <cstddef>

inline constexpr std::array<QRgb, 6> kComponentColours = {
    0xFF0072B2,  // blue
    0xFFD55E00,  // vermilion
    0xFF009E73,  // bluish green
    0xFFCC79A7,  // reddish purple
    0xFF56B4E9,  // sky blue
    0xFFE69F00,  // orange
};

// The colour of the index-th curve of a set; the palette repeats after its last colour.
inline QColor ComponentColour(std::size_t index) {
  return QColor::fromRgba(kComponentColours[index % kComponentColours.size()]);
}
