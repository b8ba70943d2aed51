// Every file the window writes, on a disk that fills up part-way through: the old file stays as it
// was, nothing else is left in its folder, and the box names the file and the system's reason.
// CTest runs this through tests/support/with-small-disk.sh, which gives it a real 64 KiB disk
// where the machine allows; see tests/support/fulldisk.h.
#include <QComboBox>
#include <QFile>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "analysis/chartexport.h"
#include "analysis/tanalysis.h"
#include "analysis/tchartexportdialog.h"
#include "analysis/tdeconvolutiondialog.h"
#include "data/curvefile.h"
#include "boxcloser.h"
#include "kadai1/tform1.h"
#include "report/curvescsv.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "support/fulldisk.h"
#include "widgets/tapplication.h"

namespace {

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

const QByteArray kOldFile("the file saved before\n");

}  // namespace

class TestFullDisk : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void oldFileKept_data();
  void oldFileKept();

private:
  std::unique_ptr<TForm1> form_;
};

void TestFullDisk::init() {
  rtl::SetDecimalSeparator(".");
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  QTest::mouseClick(form_->Button1, Qt::LeftButton);  // 201 rows, a curve on the chart
}

void TestFullDisk::cleanup() { form_.reset(); }

// How each writer is started on path: through the window's command, or (the analysis window's
// CSV) through the function its button calls, which throws what the window shows.
using Save = std::function<void(TForm1& form, const QString& path)>;

void TestFullDisk::oldFileKept_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<Save>("save");
  const Save rows = [](TForm1& form, const QString& path) {
    form.SaveDialog1.Show = [path](const TFileDialog&) { return path; };
    form.N2->trigger();
  };
  const Save chart = [](TForm1& form, const QString& path) {
    form.Analysis->ShowChartExport = [](TChartExportDialog& dialog) { dialog.accept(); };
    form.Analysis->ChartDialog1.Show = [path](const TFileDialog&) { return path; };
    form.SaveChartAction->trigger();
  };
  const Save csv = [](TForm1&, const QString& path) {
    std::vector<data::TCurvePoint> points;
    report::TDeconvolutionCurves curves;
    for (int i = 0; i < 300; ++i) {
      points.push_back({300.0 + i, 1e-12 * (i + 1)});
      curves.T.push_back(300.0 + i);
      curves.total.push_back(1.1e-12 * (i + 1));
      curves.background.push_back(0);
    }
    curves.components = {curves.total};
    SaveDeconvolutionCsv(path, points, curves);
  };
  // The analysis file of ピーク分離 with a result: its correlations alone pass the room left.
  const Save analysis = [](TForm1& form, const QString& path) {
    const QString curve = QStringLiteral(TSCSIM_SOURCE_DIR "/examples/three_traps.txt");
    TDeconvolutionDialog dialog(
        curve, data::ReadCurveFileInHeaderUnit(QFile::encodeName(curve).toStdString()),
        QStringLiteral("2"), QStringLiteral("1"), ".", &form);
    dialog.Peaks->setCurrentIndex(3);
    dialog.Background->setCurrentIndex(3);  // 指数
    dialog.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), 60000);
    QVERIFY(dialog.Result());
    dialog.SaveAnalysis(path);
  };
  QTest::newRow("rows (セーブ)") << "rows.txt" << rows;
  QTest::newRow("chart as PNG") << "chart.png" << chart;
  QTest::newRow("chart as SVG") << "chart.svg" << chart;
  QTest::newRow("chart as PDF") << "chart.pdf" << chart;
  QTest::newRow("analysis curves as CSV") << "curves.csv" << csv;
  QTest::newRow("analysis file (解析を保存…)") << "analysis.json" << analysis;
}

void TestFullDisk::oldFileKept() {
  QFETCH(QString, name);
  QFETCH(Save, save);
  TFullDisk disk;
  const QString path = disk.Path(name);
  QVERIFY(Write(path, kOldFile));
  QVERIFY(disk.Fill(4096));

  QString message;
  {
    BoxCloser closer;
    try {
      save(*form_, path);
    } catch (const rtl::Exception& e) {
      message = QString::fromStdString(e.Message());
    }
    // The window's commands say it in a box; the CSV and analysis functions throw for their window
    // to show.
    QCOMPARE(closer.boxes.size(), message.isEmpty() ? 1 : 0);
    if (message.isEmpty()) message = closer.boxes.at(0).text;
  }
  const QString expected =
      QStringLiteral("ファイル '%1' に保存できません: 書き込みに失敗しました (%2)")
          .arg(path, disk.Reason());
  QVERIFY2(message.startsWith(expected), qPrintable(message));
  QCOMPARE(Contents(path), kOldFile);
  QCOMPARE(disk.Listing(), QStringList{name});
}

int main(int argc, char** argv) {
  // The window's commands show what they throw through the application object.
  TApplication app(argc, argv);
  TestFullDisk test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_fulldisk.moc"
