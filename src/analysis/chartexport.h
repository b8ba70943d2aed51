// Pictures of the window's chart for a report: PNG at twice the size shown, SVG and PDF as
// vector drawings whose texts stay text, all with titles on the axes. Window code only: the
// chart draws, this unit picks the format and writes the file.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "widgets/tchart.h"

enum class TChartFormat { Png, Svg, Pdf };

// The file types of the save dialog, one per TChartFormat in its order.
QStringList ChartFileTypes();

// The format the extension of path names (.png, .svg, .pdf in any case); nothing for another.
std::optional<TChartFormat> ChartFormatOf(const QString& path);

// Writes chart, as it shows at its present size, with titles on its axes, to path in the format
// its extension names. Throws rtl::Exception naming the file and the reason for an extension of
// no format and for a file that cannot be written; a failure leaves no file behind.
void ExportChart(TChart& chart, const TChartAxisTitles& titles, const QString& path);
