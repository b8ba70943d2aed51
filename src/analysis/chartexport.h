// Pictures of the window's charts for a report: PNG at a chosen size and resolution, SVG and PDF
// as vector drawings whose texts stay text, all with titles on the axes, in the screen's look or
// a report's; and a deconvolution's curves as CSV. Window code only: the chart draws and report
// writes the text, this unit lays the picture out and writes the files.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <span>
#include <string>

#include "data/curvefile.h"
#include "report/fits.h"
#include "widgets/tchart.h"

enum class TChartFormat { Png, Svg, Pdf };

// The language of the axis titles of a picture.
enum class TChartLanguage { Japanese, English };

// How a picture is made: its printed size, the resolution of a PNG, the look and the language of
// the axis titles. Fonts keep their sizes in points, so a larger picture shows more room, not
// larger letters.
struct TChartExport {
  double widthMm = 0;
  double heightMm = 0;
  int dpi = 0;  // PNG only: pixels per inch
  TChartStyle style = TChartStyle::Screen;
  TChartLanguage language = TChartLanguage::Japanese;
};

// The limits of TChartExport the pictures accept.
constexpr double kMinChartMm = 10;
constexpr double kMaxChartMm = 1000;
constexpr int kMinChartDpi = 50;
constexpr int kMaxChartDpi = 2400;
// A PNG's pixels at most (50 million, 200 MB in memory while it is drawn).
constexpr double kMaxChartPixels = 50e6;

// The picture as the chart shows now: its size on the screen, twice the screen's resolution (so
// a PNG stays sharp in print), the screen's look, Japanese titles.
TChartExport DefaultChartExport(const TChart& chart);
// Why options make no picture, the user's words: a size outside kMinChartMm..kMaxChartMm, a
// resolution outside kMinChartDpi..kMaxChartDpi, more PNG pixels than kMaxChartPixels; nothing
// for options that do.
std::optional<std::string> ChartExportFault(const TChartExport& options);

// The PNG's size in pixels: the printed size at the resolution, rounded to whole pixels.
QSize ChartPixels(const TChartExport& options);

// The axis titles of a picture: temperature and current (or intensity in arbitrary units).
TChartAxisTitles ChartAxisTitles(bool arbitraryUnits, TChartLanguage language);

// The file types of the save dialog, one per TChartFormat in its order.
QStringList ChartFileTypes();

// The format the extension of path names (.png, .svg, .pdf in any case); nothing for another.
std::optional<TChartFormat> ChartFormatOf(const QString& path);

// Writes chart with titles on its axes to path in the format its extension names, laid out at
// the printed size of options. Throws rtl::Exception naming the file and the reason for an
// extension of no format, options with a ChartExportFault and a file that cannot be written; a
// failure leaves no file behind.
void ExportChart(TChart& chart, const TChartAxisTitles& titles, const TChartExport& options,
                 const QString& path);
// The same with the axis titles of ChartAxisTitles(arbitraryUnits, options.language).
void ExportChart(TChart& chart, bool arbitraryUnits, const TChartExport& options,
                 const QString& path);
// The same with DefaultChartExport(chart).
void ExportChart(TChart& chart, const TChartAxisTitles& titles, const QString& path);

// Writes a measured curve and its deconvolution's curves at its points to path as
// report::DeconvolutionCsv gives them. Throws rtl::Exception naming the file and the reason for a
// file that cannot be written; a failure leaves no file behind.
void SaveDeconvolutionCsv(const QString& path, std::span<const data::TCurvePoint> points,
                          const report::TDeconvolutionCurves& curves);
