// Colours and line styles for several curves on one chart that readers with any common
// colour-vision deficiency can tell apart: eight hues, then the same hues dashed, and a swatch
// showing both for a table. Depends on Qt's GUI classes only.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPixmap>

#include <array>
#include <cstddef>

// Paul Tol's "muted" scheme, built to stay apart under every common colour-vision deficiency,
// without its pale grey (kept for missing data) and its sand, the one that fades on a white
// plot. In the scheme's own order; even the darkest, indigo, is plainly blue beside the black
// axes.
inline constexpr std::array<QRgb, 8> kComponentColours = {
    0xFFCC6677,  // rose
    0xFF332288,  // indigo
    0xFF117733,  // green
    0xFF88CCEE,  // cyan
    0xFF882255,  // wine
    0xFF44AA99,  // teal
    0xFF999933,  // olive
    0xFFAA4499,  // purple
};

// The line styles a set of curves goes through, each over all the colours before the next.
inline constexpr std::array<Qt::PenStyle, 2> kComponentLineStyles = {Qt::SolidLine, Qt::DashLine};

// The colour of the index-th curve of a set; the hues repeat after the last one.
inline QColor ComponentColour(std::size_t index) {
  return QColor::fromRgba(kComponentColours[index % kComponentColours.size()]);
}

// The line style of the index-th curve: solid for the first round of hues, dashed for the second,
// and so on.
inline Qt::PenStyle ComponentLineStyle(std::size_t index) {
  return kComponentLineStyles[(index / kComponentColours.size()) % kComponentLineStyles.size()];
}

// A small picture of the index-th curve's line (its colour and its style) on white, for a
// table's or a list's entry.
inline QIcon ComponentSwatch(std::size_t index) {
  // Wide enough for two dashes and a gap of a 2 px pen, so solid and dashed differ at a glance.
  constexpr int kWidth = 28;
  constexpr int kHeight = 12;
  QPixmap pixmap(kWidth, kHeight);
  pixmap.fill(Qt::white);
  QPainter painter(&pixmap);
  painter.setPen(QPen(ComponentColour(index), 2, ComponentLineStyle(index), Qt::FlatCap));
  painter.drawLine(QPointF(1, kHeight / 2.0), QPointF(kWidth - 1, kHeight / 2.0));
  return QIcon(pixmap);
}
