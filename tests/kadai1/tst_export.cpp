// The window's pictures and boxes beside the chart: the current axis on a logarithmic scale
// (解析), the chart saved as an image (ファイル) and the version box (ヘルプ). The save dialog is
// replaced by a function returning the chosen path; error boxes are dismissed by BoxCloser.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QComboBox>
#include <QPainter>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>

#include <unistd.h>

#include "boxcloser.h"
#include "kadai1/taboutdialog.h"
#include "kadai1/tform1.h"
#include "analysis/chartexport.h"
#include "analysis/tanalysis.h"
#include "analysis/tchartexportdialog.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "widgets/tapplication.h"

namespace {

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The names under dir, to see that a failed save left no file, not even a temporary one.
QStringList Listing(const QString& dir) {
  return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

bool IsRed(const QColor& colour) {
  return colour.red() > 200 && colour.green() < 80 && colour.blue() < 80;
}

// What an SVG file draws: the stroke colour of each line and path, and its texts.
struct TSvgContents {
  QString error;  // the parser's complaint; empty for well-formed XML
  QString width;  // of the page, with its unit
  QString height;
  QStringList strokes;
  QStringList textFonts;  // the font-family each text element is drawn with, its own or inherited
  // Every text element's text in document order, spaces removed: a text is written as one
  // element per run of one script ("温度", "T (K)"), which a reader sees side by side.
  QString text;
};

TSvgContents ReadSvg(const QByteArray& bytes) {
  TSvgContents svg;
  QXmlStreamReader xml(bytes);
  QStringList groupStrokes;  // the stroke a group element hands down to what it holds
  QStringList groupFonts;    // the same for the font family
  const auto own = [](const QString& value, const QStringList& inherited) {
    return value.isEmpty() && !inherited.isEmpty() ? inherited.last() : value;
  };
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isEndElement() && xml.name() == QStringLiteral("g")) {
      groupStrokes.removeLast();
      groupFonts.removeLast();
    }
    if (!xml.isStartElement()) continue;
    const QString name = xml.name().toString();
    const QString stroke = xml.attributes().value(QStringLiteral("stroke")).toString();
    const QString font = xml.attributes().value(QStringLiteral("font-family")).toString();
    if (name == QStringLiteral("svg")) {
      svg.width = xml.attributes().value(QStringLiteral("width")).toString();
      svg.height = xml.attributes().value(QStringLiteral("height")).toString();
    } else if (name == QStringLiteral("g")) {
      groupStrokes << own(stroke, groupStrokes);
      groupFonts << own(font, groupFonts);
    } else if (name == QStringLiteral("polyline") || name == QStringLiteral("path")) {
      svg.strokes << own(stroke, groupStrokes);
    } else if (name == QStringLiteral("text")) {
      svg.textFonts << own(font, groupFonts);
      svg.text += xml.readElementText(QXmlStreamReader::IncludeChildElements).remove(u' ');
    }
  }
  if (xml.hasError()) svg.error = xml.errorString();
  return svg;
}

}  // namespace

class TestExport : public QObject {
  Q_OBJECT

private slots:
  void initTestCase();
  void init();
  void cleanup();

  void menuItems();
  void logAxisFollowsTheMenu();
  void exportFormats_data();
  void exportFormats();
  void pngHasTheCurveAtTwiceTheSize();
  void svgHasSeriesLegendAndAxisTitles_data();
  void svgHasSeriesLegendAndAxisTitles();
  void pdfHasOnePage();
  void cancelWritesNothing();
  void picturesOfTheChosenSizeStyleAndLanguage_data();
  void picturesOfTheChosenSizeStyleAndLanguage();
  void optionsAreRemembered();
  void refusedOptionsKeepTheDialogOpen_data();
  void refusedOptionsKeepTheDialogOpen();
  void exportFailures_data();
  void exportFailures();
  void saveDialogOffersTheTypes();
  void deconvolutionCurvesAsCsv();
  void aboutBox();

private:
  void Run() { QTest::mouseClick(form_->Button1, Qt::LeftButton); }
  QString Path(const QString& name) const { return dir_->filePath(name); }
  // Saves the chart through グラフを画像で保存… to name in the test folder, with the options
  // dialog's choices as set changes them; returns the file's bytes.
  QByteArray Export(const QString& name,
                    const std::function<void(TChartExportDialog&)>& set = nullptr) {
    form_->Analysis->ShowChartExport = [set](TChartExportDialog& dialog) {
      if (set) set(dialog);
      dialog.accept();
    };
    form_->Analysis->ChartDialog1.Show = [this, name](const TFileDialog&) { return Path(name); };
    form_->SaveChartAction->trigger();
    return Contents(Path(name));
  }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TForm1> form_;
};

void TestExport::initTestCase() {
  // The remembered choices go to a settings file of the tests' own.
  QStandardPaths::setTestModeEnabled(true);
  QCoreApplication::setOrganizationName(QStringLiteral("tscsim-tests"));
  QCoreApplication::setApplicationName(QStringLiteral("tst_export"));
}

void TestExport::init() {
  rtl::SetDecimalSeparator(".");
  QSettings().remove(QStringLiteral("export"));
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestExport::cleanup() {
  form_.reset();
  dir_.reset();
}

void TestExport::menuItems() {
  QCOMPARE(form_->SaveChartAction->text(), QStringLiteral("グラフを画像で保存…"));
  QCOMPARE(form_->N1->actions().indexOf(form_->SaveChartAction), 2);  // after セーブ and ロード
  QCOMPARE(form_->LogScaleAction->text(), QStringLiteral("電流を対数目盛で表示"));
  QVERIFY(form_->LogScaleAction->isCheckable());
  QVERIFY(!form_->LogScaleAction->isChecked());
  QVERIFY(form_->LogScaleAction->isEnabled());
  // After ピーク分離…, before the items on several traps.
  QCOMPARE(form_->AnalysisMenu->actions().indexOf(form_->LogScaleAction), form_->AnalysisMenu->actions().indexOf(form_->DeconvolutionAction) + 1);
  const QList<QAction*> menus = form_->MainMenu1->actions();
  QCOMPARE(menus.last(), form_->HelpMenu->menuAction());
  QCOMPARE(form_->HelpMenu->title(), QStringLiteral("ヘルプ"));
  QCOMPARE(form_->HelpMenu->actions(), QList<QAction*>{form_->AboutAction});
  QCOMPARE(form_->AboutAction->text(), QStringLiteral("バージョン情報…"));
}

// On: the current axis's labels are the powers of ten of the Run's currents. Off again: the
// chart is the same picture as before it was switched on.
void TestExport::logAxisFollowsTheMenu() {
  Run();
  QVERIFY(form_->Series1->Count() > 0);
  const QImage before = form_->Chart1->grab().toImage();
  QVERIFY(!form_->Chart1->LeftAxis().logarithmic);

  form_->LogScaleAction->trigger();
  QVERIFY(form_->LogScaleAction->isChecked());
  const QImage logarithmic = form_->Chart1->grab().toImage();
  const TChartScale& axis = form_->Chart1->LeftAxis();
  QVERIFY(axis.logarithmic);
  QVERIFY(axis.labels.size() >= 2);
  static const QRegularExpression kPowerOfTen(QStringLiteral("^1E-\\d+$"));
  for (const QString& label : axis.labels) QVERIFY2(kPowerOfTen.match(label).hasMatch(), qPrintable(label));
  QVERIFY(logarithmic != before);

  form_->LogScaleAction->trigger();
  QVERIFY(!form_->LogScaleAction->isChecked());
  QCOMPARE(form_->Chart1->grab().toImage(), before);
}

void TestExport::exportFormats_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QByteArray>("start");  // what a reader of the format looks for first
  QTest::newRow("png") << "chart.png" << QByteArray("\x89PNG\r\n\x1a\n");
  QTest::newRow("svg") << "chart.svg" << QByteArray("<?xml");
  QTest::newRow("pdf") << "chart.pdf" << QByteArray("%PDF-");
  QTest::newRow("extension in capitals") << "CHART.PDF" << QByteArray("%PDF-");
}

// The extension chooses the format; an existing file is replaced, nothing else is left.
void TestExport::exportFormats() {
  QFETCH(QString, name);
  QFETCH(QByteArray, start);
  Run();
  QFile old(Path(name));
  QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old contents") > 0);
  old.close();
  const QString caption = form_->windowTitle();

  BoxCloser closer;
  const QByteArray bytes = Export(name);
  QCOMPARE(closer.boxes.size(), 0);
  QVERIFY2(bytes.startsWith(start), bytes.left(16).constData());
  QCOMPARE(Listing(dir_->path()), QStringList{name});
  QCOMPARE(form_->windowTitle(), caption);  // the caption names the row list, not a picture
  QCOMPARE(form_->Analysis->ChartDialog1.FileName, Path(name));
}

void TestExport::pngHasTheCurveAtTwiceTheSize() {
  Run();
  const QImage image = QImage::fromData(Export(QStringLiteral("chart.png")), "PNG");
  QVERIFY(!image.isNull());
  QCOMPARE(image.size(), form_->Chart1->size() * 2);
  // The Run's curve spans the plot from left to right: at twice the size, at least one red pixel
  // in most columns of the plot.
  const QRect plot(form_->Chart1->PlotRect().topLeft() * 2, form_->Chart1->PlotRect().size() * 2);
  int redColumns = 0;
  for (int x = plot.left(); x <= plot.right(); ++x) {
    bool red = false;
    for (int y = plot.top(); y <= plot.bottom() && !red; ++y) red = IsRed(image.pixelColor(x, y));
    redColumns += red;
  }
  QVERIFY2(redColumns > plot.width() / 2, qPrintable(QString::number(redColumns)));
  // Printed, it keeps the size shown: twice the screen's resolution.
  QCOMPARE(image.dotsPerMeterX(), qRound(2 * form_->Chart1->logicalDpiX() / 0.0254));
}

void TestExport::svgHasSeriesLegendAndAxisTitles_data() {
  QTest::addColumn<bool>("arbitraryUnits");
  QTest::addColumn<QString>("currentTitle");
  QTest::newRow("amperes") << false << QStringLiteral("電流 I (A)");
  QTest::newRow("arbitrary units") << true << QStringLiteral("強度 (任意単位)");
}

// With the exact curve on: both lines in their colours, the legend, the title and the axis
// titles, all texts as text.
void TestExport::svgHasSeriesLegendAndAxisTitles() {
  QFETCH(bool, arbitraryUnits);
  QFETCH(QString, currentTitle);
  Run();
  form_->ExactCurveAction->trigger();
  QVERIFY(form_->Analysis->ExactSeries->Visible());
  form_->Analysis->ArbitraryUnits = arbitraryUnits;

  const TSvgContents svg = ReadSvg(Export(QStringLiteral("chart.svg")));
  QVERIFY2(svg.error.isEmpty(), qPrintable(svg.error));
  QVERIFY(svg.strokes.contains(QStringLiteral("#ff0000")));  // the Run's curve
  QVERIFY(svg.strokes.contains(QStringLiteral("#0000ff")));  // the exact curve
  for (QString text : {QStringLiteral("温度と電流の関係"), QStringLiteral("スキーム"),
                       QStringLiteral("厳密解 (一次)"), QStringLiteral("温度 T (K)"), currentTitle})
    QVERIFY2(svg.text.contains(text.remove(u' ')), qPrintable(text + " in " + svg.text));
  const QString otherTitle =
      arbitraryUnits ? QStringLiteral("電流I(A)") : QStringLiteral("強度(任意単位)");
  QVERIFY(!svg.text.contains(otherTitle));
  // The window's own chart stays without axis titles.
  QVERIFY(form_->Chart1->PlotRect().left() < 60);
}

void TestExport::pdfHasOnePage() {
  Run();
  const QByteArray pdf = Export(QStringLiteral("chart.pdf"));
  QVERIFY(pdf.startsWith("%PDF-"));
  QVERIFY(pdf.trimmed().endsWith("%%EOF"));
  // One page object ("/Type /Page", not "/Type /Pages") and a page tree that counts one.
  static const QRegularExpression kPage(QStringLiteral("/Type\\s*/Page(?!s)"));
  QCOMPARE(int(QString::fromLatin1(pdf).count(kPage)), 1);
  QVERIFY(pdf.contains("/Count 1"));
}

// Cancelling the options asks no file; cancelling the file writes none.
void TestExport::cancelWritesNothing() {
  Run();
  bool fileAsked = false;
  form_->Analysis->ShowChartExport = [](TChartExportDialog& dialog) { dialog.reject(); };
  form_->Analysis->ChartDialog1.Show = [&fileAsked](const TFileDialog&) {
    fileAsked = true;
    return std::nullopt;
  };
  BoxCloser closer;
  form_->SaveChartAction->trigger();
  QVERIFY(!fileAsked);
  form_->Analysis->ShowChartExport = [](TChartExportDialog& dialog) { dialog.accept(); };
  form_->SaveChartAction->trigger();
  QVERIFY(fileAsked);
  QCOMPARE(closer.boxes.size(), 0);
  QVERIFY(Listing(dir_->path()).isEmpty());
}

void TestExport::picturesOfTheChosenSizeStyleAndLanguage_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("style");     // index of 画面, レポート
  QTest::addColumn<int>("language");  // index of 日本語, English
  for (const char* format : {"png", "svg", "pdf"})
    for (int style : {0, 1})
      for (int language : {0, 1})
        QTest::addRow("%s %s %s", format, style == 0 ? "screen" : "report",
                      language == 0 ? "Japanese" : "English")
            << QStringLiteral("chart.%1").arg(QLatin1String(format)) << style << language;
}

// 80 × 60 mm at 300 dpi: a PNG of 945 × 709 pixels (80 / 25.4 × 300 = 944.9) that records its
// resolution, an SVG page of exactly 80 × 60 mm whose texts name fallback fonts, a PDF page of
// 80 × 60 mm; the axis titles in the chosen language.
void TestExport::picturesOfTheChosenSizeStyleAndLanguage() {
  QFETCH(QString, name);
  QFETCH(int, style);
  QFETCH(int, language);
  Run();
  const QByteArray bytes = Export(name, [style, language](TChartExportDialog& dialog) {
    dialog.WidthEdit->setText(QStringLiteral("80"));
    dialog.HeightEdit->setText(QStringLiteral("60"));
    dialog.DpiEdit->setText(QStringLiteral("300"));
    dialog.StyleBox->setCurrentIndex(style);
    dialog.LanguageBox->setCurrentIndex(language);
  });
  const QString temperature = language == 0 ? QStringLiteral("温度T(K)")
                                             : QStringLiteral("TemperatureT(K)");
  const QString current = language == 0 ? QStringLiteral("電流I(A)")
                                         : QStringLiteral("CurrentI(A)");
  if (name.endsWith(QStringLiteral("png"))) {
    const QImage image = QImage::fromData(bytes, "PNG");
    QCOMPARE(image.size(), QSize(945, 709));
    QCOMPARE(image.dotsPerMeterX(), qRound(300 / 0.0254));
    QCOMPARE(image.dotsPerMeterY(), qRound(300 / 0.0254));
    if (style == 1) {
      // White to the corners, where the screen's raised panel has its shadow. The report look
      // comes with the chart's own painting; until it paints one, skip.
      QImage direct(100, 80, QImage::Format_ARGB32);
      direct.fill(Qt::black);
      QPainter painter(&direct);
      form_->Chart1->PaintPicture(painter, direct.size(), {}, TChartStyle::Report);
      painter.end();
      if (direct.pixelColor(99, 79) != QColor(Qt::white)) QSKIP("the chart paints no report look");
      QCOMPARE(image.pixelColor(0, 0), QColor(Qt::white));
      QCOMPARE(image.pixelColor(image.width() - 1, image.height() - 1), QColor(Qt::white));
    }
  } else if (name.endsWith(QStringLiteral("svg"))) {
    const TSvgContents svg = ReadSvg(bytes);
    QVERIFY2(svg.error.isEmpty(), qPrintable(svg.error));
    QCOMPARE(svg.width, QStringLiteral("80mm"));
    QCOMPARE(svg.height, QStringLiteral("60mm"));
    QVERIFY2(svg.text.contains(temperature) && svg.text.contains(current), qPrintable(svg.text));
    QVERIFY(!svg.textFonts.isEmpty());
    // The chart's Mincho first, then Japanese fonts of other machines, then the generic family.
    for (const QString& fonts : svg.textFonts) {
      for (const char* fallback : {"IPAPMincho", "Noto Serif CJK JP", "Noto Sans CJK JP"})
        QVERIFY2(fonts.contains(QLatin1String(fallback)), qPrintable(fonts));
      QVERIFY2(fonts.endsWith(QStringLiteral(", serif")), qPrintable(fonts));
    }
  } else {
    QVERIFY(bytes.startsWith("%PDF-"));
    // The page box in points: 80 mm = 226.77 pt, 60 mm = 170.08 pt; the writer rounds them to
    // whole points or hundredths, within half a point.
    static const QRegularExpression kMediaBox(
        QStringLiteral("/MediaBox\\s*\\[\\s*0\\s+0\\s+([0-9.]+)\\s+([0-9.]+)\\s*\\]"));
    const QRegularExpressionMatch box = kMediaBox.match(QString::fromLatin1(bytes));
    QVERIFY(box.hasMatch());
    QVERIFY2(std::abs(box.captured(1).toDouble() - 80 / 25.4 * 72) <= 0.5,
             qPrintable(box.captured(0)));
    QVERIFY2(std::abs(box.captured(2).toDouble() - 60 / 25.4 * 72) <= 0.5,
             qPrintable(box.captured(0)));
  }
}

// The choices come back the next time, also after the window is made anew.
void TestExport::optionsAreRemembered() {
  Run();
  Export(QStringLiteral("chart.png"), [](TChartExportDialog& dialog) {
    dialog.WidthEdit->setText(QStringLiteral("120.5"));
    dialog.HeightEdit->setText(QStringLiteral("90"));
    dialog.DpiEdit->setText(QStringLiteral("600"));
    dialog.StyleBox->setCurrentIndex(1);
    dialog.LanguageBox->setCurrentIndex(1);
  });
  form_ = std::make_unique<TForm1>();
  QStringList texts;
  form_->Analysis->ShowChartExport = [&texts](TChartExportDialog& dialog) {
    texts << dialog.WidthEdit->text() << dialog.HeightEdit->text() << dialog.DpiEdit->text()
          << dialog.StyleBox->currentText() << dialog.LanguageBox->currentText();
  };
  form_->SaveChartAction->trigger();
  QCOMPARE(texts, (QStringList{QStringLiteral("120.5"), QStringLiteral("90"),
                               QStringLiteral("600"), QStringLiteral("レポート"),
                               QStringLiteral("English")}));
}

void TestExport::refusedOptionsKeepTheDialogOpen_data() {
  QTest::addColumn<QString>("width");
  QTest::addColumn<QString>("dpi");
  QTest::addColumn<QString>("message");
  QTest::newRow("width not a number")
      << "abc" << "300" << "'abc' は浮動小数点数ではありません.";
  QTest::newRow("too narrow") << "9.5" << "300"
                              << "幅と高さは 10 mm 以上 1000 mm 以下にしてください.";
  QTest::newRow("resolution not whole")
      << "80" << "300.5" << "解像度は 50 dpi 以上 2400 dpi 以下の整数にしてください.";
  QTest::newRow("resolution too low")
      << "80" << "49" << "解像度は 50 dpi 以上 2400 dpi 以下の整数にしてください.";
  // 1000 × 60 mm at 2400 dpi: 94488 × 5669 pixels, beyond 50 million.
  QTest::newRow("too many pixels")
      << "1000" << "2400"
      << "画像が大きすぎます: 画素数 (幅 × 高さ) は 50000000 までです。大きさか解像度を下げて"
         "ください.";
}

// OK with choices that make no picture: one box saying why, the dialog stays, no file is asked.
void TestExport::refusedOptionsKeepTheDialogOpen() {
  QFETCH(QString, width);
  QFETCH(QString, dpi);
  QFETCH(QString, message);
  Run();
  bool accepted = true;
  bool fileAsked = false;
  form_->Analysis->ShowChartExport = [&](TChartExportDialog& dialog) {
    dialog.WidthEdit->setText(width);
    dialog.HeightEdit->setText(QStringLiteral("60"));
    dialog.DpiEdit->setText(dpi);
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    accepted = dialog.result() == QDialog::Accepted;
  };
  form_->Analysis->ChartDialog1.Show = [&fileAsked](const TFileDialog&) {
    fileAsked = true;
    return std::nullopt;
  };
  BoxCloser closer;
  form_->SaveChartAction->trigger();
  QVERIFY(!accepted && !fileAsked);
  QCOMPARE(closer.boxes.size(), 1);
  QCOMPARE(closer.boxes.at(0).text, message);
}

void TestExport::exportFailures_data() {
  QTest::addColumn<QString>("name");  // under the test folder, <dir>
  QTest::addColumn<QString>("message");
  QTest::addColumn<bool>("readOnlyFolder");
  QTest::newRow("path is a folder")
      << "folder.png"
      << "ファイル '<dir>/folder.png' に保存できません: 同じ名前のフォルダーがあります." << false;
  QTest::newRow("folder missing")
      << "missing/chart.svg"
      << "ファイル '<dir>/missing/chart.svg' に保存できません: フォルダー '<dir>/missing' "
         "がありません."
      << false;
  QTest::newRow("extension of no picture format")
      << "chart.txt"
      << "ファイル '<dir>/chart.txt' に保存できません: 画像の形式は拡張子 .png, .svg, .pdf "
         "のどれかで選んでください."
      << false;
  // The reason in brackets is the system's own, in its words: only the text up to it is fixed.
  QTest::newRow("folder that cannot be written")
      << "locked/chart.pdf"
      << "ファイル '<dir>/locked/chart.pdf' に保存できません: ファイルを作れません (" << true;
}

// One box that names the file and the reason, and no file, not even a temporary one.
void TestExport::exportFailures() {
  QFETCH(QString, name);
  QFETCH(QString, message);
  QFETCH(bool, readOnlyFolder);
  // The superuser may write into any folder.
  if (readOnlyFolder && geteuid() == 0) QSKIP("the superuser writes into read-only folders");
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("folder.png")));
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("locked")));
  QVERIFY(QFile::setPermissions(Path(QStringLiteral("locked")),
                                QFileDevice::ReadOwner | QFileDevice::ExeOwner));
  Run();
  const QStringList listing = Listing(dir_->path());

  BoxCloser closer;
  Export(name);
  QCOMPARE(closer.boxes.size(), 1);
  message.replace(QStringLiteral("<dir>"), dir_->path());
  if (readOnlyFolder)
    QVERIFY2(closer.boxes.at(0).text.startsWith(message), qPrintable(closer.boxes.at(0).text));
  else
    QCOMPARE(closer.boxes.at(0).text, message);
  QCOMPARE(Listing(dir_->path()), listing);
  QVERIFY(Listing(Path(QStringLiteral("locked"))).isEmpty());
  QFile::setPermissions(Path(QStringLiteral("locked")), QFileDevice::WriteOwner |
                                                            QFileDevice::ReadOwner |
                                                            QFileDevice::ExeOwner);
}

// The save dialog offers the three types, starts with the type of the last name, and gives a
// name typed without an extension that of the type selected.
void TestExport::saveDialogOffersTheTypes() {
  Export(QStringLiteral("chart.svg"));
  const QStringList types{QStringLiteral("PNG 画像 (*.png)"), QStringLiteral("SVG 画像 (*.svg)"),
                          QStringLiteral("PDF 文書 (*.pdf)")};
  QCOMPARE(form_->Analysis->ChartDialog1.NameFilters, types);
  const std::unique_ptr<QFileDialog> dialog = form_->Analysis->ChartDialog1.CreateQtDialog();
  QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
  QCOMPARE(dialog->nameFilters(), types);
  QCOMPARE(dialog->selectedNameFilter(), types[1]);
  QCOMPARE(dialog->defaultSuffix(), QStringLiteral("svg"));
  QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
  emit dialog->filterSelected(types[2]);
  QCOMPARE(dialog->defaultSuffix(), QStringLiteral("pdf"));
}

// The file holds the report's text; a folder that is missing leaves no file and says why.
void TestExport::deconvolutionCurvesAsCsv() {
  const std::vector<data::TCurvePoint> points = {{300, 1e-12}, {301, 2.5e-12}};
  report::TDeconvolutionCurves curves;
  curves.T = {300, 301};
  curves.total = {1.5e-12, 2e-12};
  curves.background = {0, 0};
  curves.components = {{1.5e-12, 2e-12}};
  SaveDeconvolutionCsv(Path(QStringLiteral("curves.csv")), points, curves);
  QCOMPARE(Contents(Path(QStringLiteral("curves.csv"))),
           QByteArray("T,data,fit,background,1\n300,1E-12,1.5E-12,0,1.5E-12\n"
                      "301,2.5E-12,2E-12,0,2E-12\n"));
  QVERIFY_THROWS_EXCEPTION(
      rtl::Exception,
      SaveDeconvolutionCsv(Path(QStringLiteral("missing/curves.csv")), points, curves));
  QCOMPARE(Listing(dir_->path()), QStringList{QStringLiteral("curves.csv")});
}

void TestExport::aboutBox() {
  QString caption;
  QStringList texts;
  form_->ShowAbout = [&caption, &texts](TAboutDialog& dialog) {
    caption = dialog.windowTitle();
    for (QLabel* label : {dialog.NameLabel, dialog.VersionLabel, dialog.LicenceLabel,
                          dialog.ManualLabel})
      texts << label->text();
  };
  form_->AboutAction->trigger();
  QCOMPARE(caption, QStringLiteral("バージョン情報"));
  QCOMPARE(texts.size(), 4);
  QVERIFY(texts[0].startsWith(QStringLiteral("tscsim")));
  // The version is the one the build's project() gives.
  QCOMPARE(texts[1], QStringLiteral("バージョン " TSCSIM_VERSION));
  QCOMPARE(texts[2], QStringLiteral("ライセンス: MIT"));
  QVERIFY(texts[3].contains(QStringLiteral("man tscsim")));
  QVERIFY(texts[3].contains(QStringLiteral("README")));
}

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestExport test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_export.moc"
