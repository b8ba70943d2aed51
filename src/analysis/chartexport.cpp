#include "analysis/chartexport.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QImageWriter>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSvgGenerator>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <array>
#include <cmath>

#include "report/curvescsv.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "widgets/savefile.h"

namespace {

constexpr double kMmPerInch = 25.4;
constexpr double kInchesPerMetre = 1 / 0.0254;
// The default PNG has twice the screen's resolution, so it stays sharp in a printed report.
constexpr int kPngScale = 2;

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

// The fonts a reader without the chart's own is offered instead: the Japanese fonts of a Debian
// machine, the Noto CJK fonts most systems have, then the generic family; a Mincho first falls to
// Mincho fonts, a Gothic to Gothic ones.
constexpr std::array<const char*, 5> kMinchoFallbacks{
    "IPAPMincho", "IPAMincho", "Noto Serif CJK JP", "Noto Sans CJK JP", "serif"};
constexpr std::array<const char*, 5> kGothicFallbacks{"IPAPGothic", "IPAGothic", "Noto Sans CJK JP",
                                                      "Noto Serif CJK JP", "sans-serif"};

// The size in pixels of length mm at dpi pixels per inch.
int Pixels(double mm, double dpi) { return int(std::lround(mm / kMmPerInch * dpi)); }

// The size in the screen's pixels at which the chart is laid out for the printed size: its
// fonts, sized for the screen, then come out at their point sizes.
QSize LayoutSize(const TChartExport& options, int screenDpi) {
  return {Pixels(options.widthMm, screenDpi), Pixels(options.heightMm, screenDpi)};
}

int DotsPerMetre(double dpi) { return int(std::lround(dpi * kInchesPerMetre)); }

bool WritePng(TChart& chart, const TChartAxisTitles& titles, const TChartExport& options,
              QIODevice& device) {
  const int screenDpi = chart.logicalDpiX();
  const QSize layout = LayoutSize(options, screenDpi);
  const QSize pixels = ChartPixels(options);
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  // While drawing, the image has the screen's resolution, so that fonts in points take the
  // screen's pixels of the layout; the painter's scale then brings them to the printed size.
  image.setDotsPerMeterX(DotsPerMetre(screenDpi));
  image.setDotsPerMeterY(DotsPerMetre(screenDpi));
  QPainter painter(&image);
  painter.scale(double(pixels.width()) / layout.width(), double(pixels.height()) / layout.height());
  chart.PaintPicture(painter, layout, titles, options.style);
  painter.end();
  image.setDotsPerMeterX(DotsPerMetre(options.dpi));
  image.setDotsPerMeterY(DotsPerMetre(options.dpi));
  return QImageWriter(&device, "png").write(image);
}

// A CSS font list: family first, then the fallbacks of its kind, each named once.
QString FontList(const QString& family) {
  const bool mincho = family.contains(QStringLiteral("明朝")) ||
                      family.contains(QStringLiteral("Mincho"), Qt::CaseInsensitive) ||
                      (family.contains(QStringLiteral("Serif"), Qt::CaseInsensitive) &&
                       !family.contains(QStringLiteral("Sans"), Qt::CaseInsensitive));
  QStringList names;
  if (!family.isEmpty()) names << family;
  for (const char* fallback : mincho ? kMinchoFallbacks : kGothicFallbacks)
    if (!names.contains(QLatin1String(fallback))) names << QLatin1String(fallback);
  QStringList quoted;
  for (const QString& name : names) {
    const bool generic = name == QLatin1String("serif") || name == QLatin1String("sans-serif");
    quoted << (generic ? name : u'\'' + QString(name).remove(u'\'') + u'\'');
  }
  return quoted.join(QStringLiteral(", "));
}

// The SVG of QSvgGenerator, which names one font family per text, with the fallbacks of
// FontList after each family, and the page's size in exact millimetres (the generator's comes
// from whole pixels). Written token by token, so the file stays well-formed.
QByteArray WithFallbackFonts(const QByteArray& svg, const TChartExport& options) {
  QXmlStreamReader reader(svg);
  reader.setNamespaceProcessing(false);  // names and xmlns attributes pass as written
  QByteArray out;
  QXmlStreamWriter writer(&out);
  bool root = true;
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.hasError()) break;
    if (!reader.isStartElement()) {
      writer.writeCurrentToken(reader);
      continue;
    }
    writer.writeStartElement(reader.qualifiedName().toString());
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
      const QString name = attribute.qualifiedName().toString();
      QString value = attribute.value().toString();
      if (name == QLatin1String("font-family")) value = FontList(value);
      if (root && name == QLatin1String("width"))
        value = QString::fromStdString(rtl::FloatToStr(options.widthMm, ".") + "mm");
      if (root && name == QLatin1String("height"))
        value = QString::fromStdString(rtl::FloatToStr(options.heightMm, ".") + "mm");
      writer.writeAttribute(name, value);
    }
    root = false;
  }
  // The generator's output is its own; should it ever not parse, it is kept as it came.
  return reader.hasError() ? svg : out;
}

bool WriteSvg(TChart& chart, const TChartAxisTitles& titles, const TChartExport& options,
              QIODevice& device) {
  const int screenDpi = chart.logicalDpiX();
  const QSize layout = LayoutSize(options, screenDpi);
  QBuffer buffer;
  QSvgGenerator svg;
  svg.setOutputDevice(&buffer);
  svg.setSize(layout);
  svg.setViewBox(QRect(QPoint(0, 0), layout));
  svg.setResolution(screenDpi);
  svg.setTitle(chart.Title());
  QPainter painter(&svg);
  chart.PaintPicture(painter, layout, titles, options.style);
  if (!painter.end()) return false;
  const QByteArray bytes = WithFallbackFonts(buffer.data(), options);
  return device.write(bytes) == bytes.size();
}

// One page of the printed size. At the screen's resolution a pixel of the chart is one unit of
// the page, so the fonts and lines come out at their sizes on the screen.
bool WritePdf(TChart& chart, const TChartAxisTitles& titles, const TChartExport& options,
              QIODevice& device) {
  QPdfWriter pdf(&device);
  pdf.setResolution(chart.logicalDpiX());
  pdf.setPageSize(QPageSize(QSizeF(options.widthMm, options.heightMm), QPageSize::Millimeter,
                            QString(), QPageSize::ExactMatch));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setTitle(chart.Title());
  pdf.setCreator(QStringLiteral("tscsim"));
  QPainter painter(&pdf);
  chart.PaintPicture(painter, QSize(pdf.width(), pdf.height()), titles, options.style);
  return painter.end();
}

QString FileFault(const QString& path, const QString& reason) {
  return QStringLiteral("ファイル '%1' に保存できません: %2")
      .arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace

TChartExport DefaultChartExport(const TChart& chart) {
  const int screenDpi = chart.logicalDpiX();
  TChartExport options;
  options.widthMm = chart.width() * kMmPerInch / screenDpi;
  options.heightMm = chart.height() * kMmPerInch / screenDpi;
  options.dpi = kPngScale * screenDpi;
  return options;
}

std::optional<std::string> ChartExportFault(const TChartExport& options) {
  const auto number = [](double value) { return rtl::FloatToStr(value); };
  const auto inside = [](double value, double low, double high) {
    return value >= low && value <= high;  // false for NaN
  };
  if (!inside(options.widthMm, kMinChartMm, kMaxChartMm) ||
      !inside(options.heightMm, kMinChartMm, kMaxChartMm))
    return "幅と高さは " + number(kMinChartMm) + " mm 以上 " + number(kMaxChartMm) +
           " mm 以下にしてください";
  if (!inside(options.dpi, kMinChartDpi, kMaxChartDpi))
    return "解像度は " + number(kMinChartDpi) + " dpi 以上 " + number(kMaxChartDpi) +
           " dpi 以下にしてください";
  const QSize pixels = ChartPixels(options);
  if (double(pixels.width()) * pixels.height() > kMaxChartPixels)
    return "画像が大きすぎます: 画素数 (幅 × 高さ) は " + number(kMaxChartPixels) +
           " までです。大きさか解像度を下げてください";
  return std::nullopt;
}

QSize ChartPixels(const TChartExport& options) {
  return {Pixels(options.widthMm, options.dpi), Pixels(options.heightMm, options.dpi)};
}

TChartAxisTitles ChartAxisTitles(bool arbitraryUnits, TChartLanguage language) {
  if (language == TChartLanguage::English)
    return {
        arbitraryUnits ? QStringLiteral("Intensity (arb. units)") : QStringLiteral("Current I (A)"),
        QStringLiteral("Temperature T (K)")};
  return {arbitraryUnits ? QStringLiteral("強度 (任意単位)") : QStringLiteral("電流 I (A)"),
          QStringLiteral("温度 T (K)")};
}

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

void ExportChart(TChart& chart, const TChartAxisTitles& titles, const TChartExport& options,
                 const QString& path) {
  const std::optional<TChartFormat> format = ChartFormatOf(path);
  if (!format) {
    throw rtl::Exception(FileFault(path, QStringLiteral("画像の形式は拡張子 .png, .svg, .pdf "
                                                        "のどれかで選んでください"))
                             .toStdString());
  }
  if (const std::optional<std::string> fault = ChartExportFault(options))
    throw rtl::Exception(FileFault(path, QString::fromStdString(*fault)).toStdString());
  SaveFileThrough(path, [&chart, &titles, &options, format](QIODevice& device) {
    switch (*format) {
      case TChartFormat::Png:
        return WritePng(chart, titles, options, device);
      case TChartFormat::Svg:
        return WriteSvg(chart, titles, options, device);
      case TChartFormat::Pdf:
        return WritePdf(chart, titles, options, device);
    }
    return false;
  });
}

void ExportChart(TChart& chart, bool arbitraryUnits, const TChartExport& options,
                 const QString& path) {
  ExportChart(chart, ChartAxisTitles(arbitraryUnits, options.language), options, path);
}

void ExportChart(TChart& chart, const TChartAxisTitles& titles, const QString& path) {
  ExportChart(chart, titles, DefaultChartExport(chart), path);
}

void SaveDeconvolutionCsv(const QString& path, std::span<const data::TCurvePoint> points,
                          const report::TDeconvolutionCurves& curves) {
  // Formed before the file is opened: nothing is written unless the whole text is there.
  const std::string text = report::DeconvolutionCsv(points, curves);
  SaveFileThrough(path, [&text](QIODevice& device) {
    return device.write(text.data(), qint64(text.size())) == qint64(text.size());
  });
}
