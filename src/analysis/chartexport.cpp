#include "analysis/chartexport.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>

#include <array>

#include "rtl/exceptions.h"
#include "widgets/savefile.h"

namespace {

// A PNG is drawn at twice the size on screen, so it stays sharp in a printed report.
constexpr int kPngScale = 2;
constexpr double kInchesPerMetre = 1 / 0.0254;
constexpr double kPointsPerInch = 72;

struct TChartFileType {
  TChartFormat format;
  const char* suffix;
  const char16_t* filter;
};

constexpr std::array<TChartFileType, 3> kChartFileTypes{{
    {TChartFormat::Png, "png", u"PNG 画像 (*.png)"},
    {TChartFormat::Svg, "svg", u"SVG 画像 (*.svg)"},
    {TChartFormat::Pdf, "pdf", u"PDF 文書 (*.pdf)"},
}};

// The chart drawn at kPngScale times its size. Its fonts are sized for the screen's resolution as
// on screen; the file then records twice that resolution, so it prints at the size shown.
bool WritePng(TChart& chart, const TChartAxisTitles& titles, QIODevice& device) {
  const int dotsPerMetre = int(chart.logicalDpiX() * kInchesPerMetre);
  QImage image(chart.size() * kPngScale, QImage::Format_ARGB32_Premultiplied);
  image.setDotsPerMeterX(dotsPerMetre);
  image.setDotsPerMeterY(dotsPerMetre);
  QPainter painter(&image);
  painter.scale(kPngScale, kPngScale);
  chart.PaintPicture(painter, chart.size(), titles);
  painter.end();
  image.setDotsPerMeterX(dotsPerMetre * kPngScale);
  image.setDotsPerMeterY(dotsPerMetre * kPngScale);
  return QImageWriter(&device, "png").write(image);
}

bool WriteSvg(TChart& chart, const TChartAxisTitles& titles, QIODevice& device) {
  QSvgGenerator svg;
  svg.setOutputDevice(&device);
  svg.setSize(chart.size());
  svg.setViewBox(QRect(QPoint(0, 0), chart.size()));
  svg.setResolution(chart.logicalDpiX());
  svg.setTitle(chart.Title());
  QPainter painter(&svg);
  chart.PaintPicture(painter, chart.size(), titles);
  return painter.end();
}

// One page the size of the chart on screen; at the screen's resolution a pixel of the chart is
// one unit of the page, so the fonts and lines come out as shown.
bool WritePdf(TChart& chart, const TChartAxisTitles& titles, QIODevice& device) {
  QPdfWriter pdf(&device);
  const int dpi = chart.logicalDpiX();
  pdf.setResolution(dpi);
  pdf.setPageSize(QPageSize(QSizeF(chart.size()) * kPointsPerInch / dpi, QPageSize::Point,
                            QString(), QPageSize::ExactMatch));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setTitle(chart.Title());
  pdf.setCreator(QStringLiteral("tscsim"));
  QPainter painter(&pdf);
  chart.PaintPicture(painter, chart.size(), titles);
  return painter.end();
}

}  // namespace

QStringList ChartFileTypes() {
  QStringList filters;
  for (const TChartFileType& type : kChartFileTypes) filters << QString::fromUtf16(type.filter);
  return filters;
}

std::optional<TChartFormat> ChartFormatOf(const QString& path) {
  const QString suffix = QFileInfo(path).suffix();
  for (const TChartFileType& type : kChartFileTypes)
    if (suffix.compare(QLatin1String(type.suffix), Qt::CaseInsensitive) == 0) return type.format;
  return std::nullopt;
}

void ExportChart(TChart& chart, const TChartAxisTitles& titles, const QString& path) {
  const std::optional<TChartFormat> format = ChartFormatOf(path);
  if (!format) {
    throw rtl::Exception(QStringLiteral("ファイル '%1' に保存できません: 画像の形式は拡張子 "
                                        ".png, .svg, .pdf のどれかで選んでください")
                             .arg(QDir::toNativeSeparators(path))
                             .toStdString());
  }
  SaveFileThrough(path, [&chart, &titles, format](QIODevice& device) {
    switch (*format) {
      case TChartFormat::Png:
        return WritePng(chart, titles, device);
      case TChartFormat::Svg:
        return WriteSvg(chart, titles, device);
      case TChartFormat::Pdf:
        return WritePdf(chart, titles, device);
    }
    return false;
  });
}
