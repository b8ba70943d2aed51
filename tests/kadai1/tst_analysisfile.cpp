// ピーク分離's 解析を保存… and 解析を開く…: a saved analysis opens with its curves, controls,
// table and result as they were (the result computed again, its numbers equal to the last
// digit); a curve file that changed or went, and a file that is not an analysis file, are refused
// in one box naming the file with nothing changed; a result that comes out otherwise, or that
// cannot be computed again, is said.
#include <QComboBox>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>

#include "analysis/tdeconvolutiondialog.h"
#include "boxcloser.h"
#include "data/curvefile.h"
#include "rtl/convert.h"
#include "widgets/tapplication.h"

namespace {

// The source directory macro is joined to the text at compile time, so the build must define it as
// a string literal. The trailing slash lets names such as "three-rates/rate-5Kmin.txt" be appended
// directly.
const QString kExamples = QStringLiteral(TSCSIM_SOURCE_DIR "/examples/");
constexpr int kRunTimeoutMs = 60000;  // bounds a hang only

// A file that cannot be opened gives an empty array, the same as an empty file. Parsing that as
// JSON throws, so a missing analysis file still ends the test rather than passing unnoticed.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// WriteOnly truncates, so the bytes replace the old content. The file closes on return, which puts
// the buffered bytes on the disk before the dialog reads the path again.
bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The wait keeps the event loop turning while the run goes on. On a timeout the macro records the
// failure and returns from this helper only, not from the caller, so callers check the result
// themselves before using it.
void RunAndWait(TDeconvolutionDialog& dialog) {
  dialog.Start();
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), kRunTimeoutMs);
}

// Everything of the window a saved analysis restores, a line each; the result's numbers with
// every digit.
QStringList State(const TDeconvolutionDialog& dialog) {
  // The lines come in a fixed order, so two states can be compared as lists, and a failed
  // comparison points at the first line that differs.
  QStringList state;
  for (const TDeconvolutionDialog::TCurve& curve : dialog.Curves())
    state << curve.path + u' ' + curve.rate->text() + u' ' + curve.rateUnit->currentText() + u' ' +
                 QString::number(curve.points.size());
  // The object name labels the line, so that a mismatch says which box it is in and two boxes with
  // the same text cannot be taken for each other.
  for (const QComboBox* box :
       {dialog.Peaks, dialog.Order, dialog.Background, dialog.Weighting, dialog.Units})
    state << box->objectName() + u'=' + box->currentText();
  for (const QLineEdit* field : {dialog.PeakAt, dialog.Area, dialog.RangeLow, dialog.RangeHigh})
    state << field->objectName() + u'=' + field->text();
  for (int row = 0; row < dialog.Grid->rowCount(); ++row)
    for (int column = 0; column < dialog.Grid->columnCount(); ++column) {
      // The item is used without a null check, so the table must hold an item in every cell, empty
      // ones included.
      const QTableWidgetItem* item = dialog.Grid->item(row, column);
      // The last figure tells a cell without a check box from an unchecked one: -1 for no box, 0
      // for unchecked, 2 for checked. A checked cell in row 1, column 0 gives "1,0 <text> 2", and
      // losing the box on opening would turn the 2 into -1.
      state << QStringLiteral("%1,%2 %3 %4")
                   .arg(row)
                   .arg(column)
                   .arg(item->text())
                   .arg(item->flags() & Qt::ItemIsUserCheckable ? int(item->checkState()) : -1);
    }
  // Without a result these lines are missing altogether, so a state with a result never equals one
  // without. Seventeen significant digits tell any two different doubles apart, and as text a NaN
  // also equals a NaN, which it would not as a number.
  if (dialog.Result())
    for (const kinetics::TComponent& c : dialog.Result()->components)
      for (const double value : {c.Tm, c.Im, c.Et, c.EtError, c.Vt, c.Nt, c.b})
        state << QString::number(value, 'g', 17);
  state << dialog.TableText();
  return state;
}

// Opens path through 解析を開く… and waits for the result computed again.
void OpenThroughButton(TDeconvolutionDialog& dialog, const QString& path) {
  // The replaced Show answers with the path at once, so no file dialog waits for a user. It keeps
  // its own copy of the path because the function stays in the dialog after this helper has
  // returned.
  dialog.AnalysisOpenDialog.Show = [path](const TFileDialog&) { return std::optional(path); };
  dialog.OpenAnalysisButton->click();
  // When the file is refused and no run is going, the condition holds at the first check and the
  // wait ends immediately, so the helper serves the refusal tests as well.
  QTRY_VERIFY_WITH_TIMEOUT(!dialog.Running(), kRunTimeoutMs);
}

using Prepare = std::function<void(TDeconvolutionDialog& dialog, const QStringList& curves)>;
// What is done to a saved analysis (its path) and to the copy of its curve (curve).
using Spoil = std::function<void(const QString& path, const QString& curve)>;

}  // namespace

// The tests share one path: example curves are copied to a temporary directory, a window is opened
// on a copy, and the analysis is saved beside it. The file or the curve may then be changed before
// it is opened again, and the window's state, status text and message boxes are compared. QTest
// calls init and cleanup around each data row, so rows share neither files nor windows.
class TestAnalysisFile : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();
  void savedAnalysisOpensAsItWas_data();
  void savedAnalysisOpensAsItWas();
  void refusedFileChangesNothing_data();
  void refusedFileChangesNothing();
  void aResultThatComesOutOtherwiseIsSaid();
  void refusedSaveWritesNothing_data();
  void refusedSaveWritesNothing();
  void aResultThatCannotBeComputedAgainIsSaid();

private:
  // Copies of the example curves, which the tests change.
  QStringList Copies(const QStringList& names);
  // The caller owns the window. Assigning the result to window_ builds the new window first and
  // destroys the old one afterwards, which leaves raw pointers to the old one dangling.
  std::unique_ptr<TDeconvolutionDialog> Window(const QString& path);
  // The three-trap example fitted with 3 components over an exponential background with
  // relative weights, a constraint typed for the next run, saved to analysis.json.
  QString SavedThreeTraps(TDeconvolutionDialog*& dialog);

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TDeconvolutionDialog> window_;
};

// The separator is set because the tests type numbers such as "255.5" and must not depend on the
// machine's locale. Clearing the settings keeps choices stored by an earlier test or run out of
// the new window.
void TestAnalysisFile::init() {
  rtl::SetDecimalSeparator(".");
  QSettings().clear();
  dir_ = std::make_unique<QTemporaryDir>();
}

void TestAnalysisFile::cleanup() {
  // The window goes before the directory, so it is never alive while the files it was opened on
  // are being removed.
  window_.reset();
  dir_.reset();
}

QStringList TestAnalysisFile::Copies(const QStringList& names) {
  QStringList copies;
  for (const QString& name : names) {
    // Only the file name is kept, so "three-rates/rate-5Kmin.txt" lands directly in the temporary
    // directory. Names from different folders must therefore differ in their last part.
    const QString copy = dir_->filePath(QFileInfo(name).fileName());
    // QFile::copy does not overwrite: asked for a second time, the copy already there stays as it
    // is and its path is still returned. The row with three heating rates relies on this when the
    // second window asks for the 50 K/min curve again.
    QFile::copy(kExamples + name, copy);
    copies << copy;
  }
  return copies;
}

std::unique_ptr<TDeconvolutionDialog> TestAnalysisFile::Window(const QString& path) {
  auto dialog = std::make_unique<TDeconvolutionDialog>(
      path, data::ReadCurveFileInHeaderUnit(QFile::encodeName(path).toStdString()),
      QStringLiteral("2"), QStringLiteral("1"), ".", nullptr);
  dialog->show();
  return dialog;
}

// The pointer handed back is borrowed from window_ and is valid until that is replaced or reset.
// An empty path stands for a run without a result, because QVERIFY contains a plain return and
// cannot be used in a function that returns a value. Callers test the path before going on.
QString TestAnalysisFile::SavedThreeTraps(TDeconvolutionDialog*& dialog) {
  const QString curve = Copies({QStringLiteral("three_traps.txt")}).front();
  window_ = Window(curve);
  dialog = window_.get();
  dialog->Peaks->setCurrentIndex(3);
  dialog->Background->setCurrentIndex(3);  // 指数
  dialog->Weighting->setCurrentIndex(1);   // 相対
  RunAndWait(*dialog);
  if (!dialog->Result()) return {};
  // The constraint is typed after the run, so the saved result was computed without it while the
  // table still shows it. That difference lets a later test see whether the table's text was put
  // back.
  dialog->Grid->item(0, TDeconvolutionDialog::ColumnRange)->setText(QStringLiteral("Et 0.6–0.8"));
  const QString path = dir_->filePath(QStringLiteral("analysis.json"));
  dialog->SaveAnalysis(path);
  return path;
}

// Each row names the example curves and a function that brings the window into the state to be
// saved. The window is already open on the first curve when the function runs, and the list it
// receives holds the paths of the copies, not of the examples.
void TestAnalysisFile::savedAnalysisOpensAsItWas_data() {
  QTest::addColumn<QStringList>("curves");
  QTest::addColumn<Prepare>("prepare");
  QTest::newRow("one curve: 3 components, a range, a constraint for the next run")
      << QStringList{QStringLiteral("three_traps.txt")}
      << Prepare([](TDeconvolutionDialog& dialog, const QStringList&) {
           dialog.Peaks->setCurrentIndex(3);
           dialog.Background->setCurrentIndex(3);  // 指数
           dialog.Weighting->setCurrentIndex(1);   // 相対
           // The range is typed before the run and so takes part in the fit; the constraint and
           // the check mark further down are set after it and belong to the next run.
           dialog.RangeLow->setText(QStringLiteral("255.5"));
           dialog.RangeHigh->setText(QStringLiteral("495"));
           RunAndWait(dialog);
           // Inside the lambda a failed QVERIFY leaves only the lambda. It still guards the table
           // lines below, which need the rows of a finished run.
           QVERIFY(dialog.Result());
           dialog.Grid->item(2, TDeconvolutionDialog::ColumnRange)->setText(QStringLiteral("Vt 1e9–1e11"));
           dialog.Grid->item(1, TDeconvolutionDialog::ColumnEt)->setCheckState(Qt::Checked);
         });
  // The result of a run with a held figure: the constraint comes from the file, not the table.
  QTest::newRow("one curve run with Et held, Tm checked for the next")
      << QStringList{QStringLiteral("three-rates/rate-5Kmin.txt")}
      << Prepare([](TDeconvolutionDialog& dialog, const QStringList&) {
           dialog.Beta->setText(QStringLiteral("5"));
           dialog.Peaks->setCurrentIndex(2);
           // Two runs are needed: the first fills the table, so that row 0 exists to be typed
           // into, and the second is the one that holds Et at 0.75.
           RunAndWait(dialog);
           QVERIFY(dialog.Result());
           dialog.Grid->item(0, TDeconvolutionDialog::ColumnRange)->setText(QStringLiteral("Et=0.75"));
           RunAndWait(dialog);
           QVERIFY(dialog.Result() && dialog.Result()->components[0].fixed.Et);
           // With the text removed, nothing in the table shows the hold any more. A reopened
           // window that rebuilt the inputs from the table would fit Et freely and get other
           // numbers.
           dialog.Grid->item(0, TDeconvolutionDialog::ColumnRange)->setText(QString());
           dialog.Grid->item(1, TDeconvolutionDialog::ColumnTm)->setCheckState(Qt::Checked);
         });
  // A rate typed after the run is the next run's; the result keeps the rates it ran with.
  QTest::newRow("three heating rates fitted jointly, a rate changed after")
      << QStringList{QStringLiteral("three-rates/rate-0.5Kmin.txt"),
                     QStringLiteral("three-rates/rate-5Kmin.txt"),
                     QStringLiteral("three-rates/rate-50Kmin.txt")}
      << Prepare([](TDeconvolutionDialog& dialog, const QStringList& curves) {
           dialog.Beta->setText(QStringLiteral("0.5"));
           // Counting starts at 1 because the window already has curves[0], whose rate went in
           // through Beta. Curve 1 gets 5 and curve 2 gets 50, matching their file names.
           for (int c = 1; c < 3; ++c) {
             dialog.AddCurve(curves[c], data::ReadCurveFileInHeaderUnit(
                                            QFile::encodeName(curves[c]).toStdString()));
             dialog.Curves().back().rate->setText(c == 1 ? QStringLiteral("5") : QStringLiteral("50"));
           }
           RunAndWait(dialog);
           QVERIFY(dialog.GlobalResult() && dialog.GlobalResult()->curves.size() == 3);
           dialog.Curves()[2].rate->setText(QStringLiteral("49"));
         });
  // Rates in K/s, one in its box and one typed with its unit: each is read back as it was read.
  QTest::newRow("two heating rates in K/s, a bare one and one typed with its unit")
      << QStringList{QStringLiteral("three-rates/rate-0.5Kmin.txt"),
                     QStringLiteral("three-rates/rate-5Kmin.txt")}
      << Prepare([](TDeconvolutionDialog& dialog, const QStringList& curves) {
           // This is 0.5 K/min in K/s: 0.5 / 60 = 0.00833…. The second curve's 0.0833… is 5 / 60
           // in the same way, so both rates agree with the file names.
           dialog.Beta->setText(QStringLiteral("0.00833333333333333"));
           dialog.BetaUnit->setCurrentIndex(dialog.BetaUnit->findText(QStringLiteral("K/s")));
           dialog.AddCurve(curves[1], data::ReadCurveFileInHeaderUnit(
                                          QFile::encodeName(curves[1]).toStdString()));
           dialog.Curves().back().rate->setText(QStringLiteral("0.0833333333333333K/s"));
           dialog.Peaks->setCurrentIndex(2);
           RunAndWait(dialog);
           QVERIFY(dialog.GlobalResult() && dialog.GlobalResult()->curves.size() == 2);
         });
  // No run is started here, so the state has no component lines, and the check on the end of the
  // status text is skipped for this row.
  QTest::newRow("no result: the choices and starts only")
      << QStringList{QStringLiteral("three_traps.txt")}
      << Prepare([](TDeconvolutionDialog& dialog, const QStringList&) {
           dialog.Peaks->setCurrentIndex(2);
           dialog.Order->setCurrentIndex(2);      // 一般
           dialog.Units->setCurrentIndex(1);      // 任意単位
           dialog.Weighting->setCurrentIndex(3);  // ポアソン
           dialog.Area->setText(QStringLiteral("2.5"));
           dialog.PeakAt->setText(QStringLiteral("310 372.25"));
           dialog.RangeHigh->setText(QStringLiteral("450"));
         });
}

void TestAnalysisFile::savedAnalysisOpensAsItWas() {
  QFETCH(QStringList, curves);
  QFETCH(Prepare, prepare);
  const QStringList copies = Copies(curves);
  // Created before the window, so a box raised while the window is prepared counts as well, not
  // just one raised by saving.
  BoxCloser closer;
  window_ = Window(copies.front());
  prepare(*window_, copies);
  // Taken before saving, so a save that altered the window could not hide the change in the
  // comparison below.
  const QStringList saved = State(*window_);
  const QString path = dir_->filePath(QStringLiteral("analysis.json"));
  window_->AnalysisSaveDialog.Show = [path](const TFileDialog&) { return std::optional(path); };
  window_->SaveAnalysisButton->click();
  QCOMPARE(closer.boxes.size(), 0);

  // Another window on another curve with other choices: everything comes from the file.
  window_ = Window(Copies({QStringLiteral("three-rates/rate-50Kmin.txt")}).front());
  // Order and area are moved away from what the new window starts with, so that a field which
  // opening fails to set shows up as a difference.
  window_->Order->setCurrentIndex(1);
  window_->Area->setText(QStringLiteral("7"));
  OpenThroughButton(*window_, path);
  QCOMPARE(closer.boxes.size(), 0);
  QCOMPARE(State(*window_), saved);
  const QString status = window_->Status->text();
  QVERIFY2(status.startsWith(QStringLiteral("解析 'analysis.json' を開きました")), qPrintable(status));
  // The closing words report that the computed result agrees with the saved one, which makes sense
  // only if there is a result.
  if (window_->Result()) QVERIFY2(status.endsWith(QStringLiteral("同じです")), qPrintable(status));

  // The file is JSON that names its format, the curves by path with their checksums.
  const nlohmann::json document = nlohmann::json::parse(Contents(path).toStdString());
  // at() throws on a missing key, where operator[] on a non-const document would quietly add a
  // null.
  QCOMPARE(QString::fromStdString(document.at("format").get<std::string>()),
           QStringLiteral("tscsim-analysis"));
  QCOMPARE(document.at("version").get<int>(), 1);
  QCOMPARE(qsizetype(document.at("curves").size()), curves.size());
  // The checksum is expected as 64 lowercase hexadecimal digits over the raw bytes of the copy, so
  // line endings and header lines count too.
  QCOMPARE(QByteArray::fromStdString(document.at("curves")[0].at("sha256").get<std::string>()),
           QCryptographicHash::hash(Contents(copies.front()), QCryptographicHash::Sha256).toHex());
}

void TestAnalysisFile::refusedFileChangesNothing_data() {
  // The start of the message: "%1" the analysis file, "%2" the curve file.
  QTest::addColumn<Spoil>("spoil");
  QTest::addColumn<QString>("message");
  // Wraps a change to the parsed document into a Spoil. The file written back is still well-formed
  // JSON, so the refusal has to come from the check of the field concerned and not from the
  // parser.
  const auto edit = [](const std::function<void(nlohmann::json&)>& change) {
    return Spoil([change](const QString& path, const QString&) {
      nlohmann::json document = nlohmann::json::parse(Contents(path).toStdString());
      change(document);
      QVERIFY(Write(path, QByteArray::fromStdString(document.dump())));
    });
  };
  const auto text = [](const QByteArray& bytes) {
    return Spoil([bytes](const QString& path, const QString&) { QVERIFY(Write(path, bytes)); });
  };
  QTest::newRow("curve changed by one byte")
      << Spoil([](const QString&, const QString& curve) {
           QByteArray bytes = Contents(curve);
           // The new digit always differs from the old byte: '1' becomes '2' and anything else
           // becomes '1'. The file keeps its length, so a comparison of sizes would not notice the
           // change.
           bytes[bytes.size() - 2] = bytes[bytes.size() - 2] == '1' ? '2' : '1';
           QVERIFY(Write(curve, bytes));
         })
      << QStringLiteral("曲線のファイル '%2' は解析を保存した後に変わっています");
  QTest::newRow("curve gone")
      << Spoil([](const QString&, const QString& curve) { QVERIFY(QFile::remove(curve)); })
      << QStringLiteral("曲線のファイル '%2' がありません");
  QTest::newRow("cut in half") << Spoil([](const QString& path, const QString&) {
    const QByteArray bytes = Contents(path);
    QVERIFY(Write(path, bytes.left(bytes.size() / 2)));
  }) << QStringLiteral("ファイル '%1' は開けません: JSON として読めません");
  QTest::newRow("empty") << text("") << QStringLiteral("ファイル '%1' は開けません: JSON として読めません");
  // The brackets balance, so this is valid JSON and gets the message for a foreign file, not the
  // one for unreadable text. The depth also checks that reading such a file does not exhaust the
  // stack.
  QTest::newRow("nested 200000 deep") << text(QByteArray(200000, '[') + QByteArray(200000, ']'))
                                      << QStringLiteral("ファイル '%1' は開けません: tscsim の解析ファイルではありません");
  QTest::newRow("foreign JSON") << text(R"({"name": "something else", "version": 1})")
                                << QStringLiteral("ファイル '%1' は開けません: tscsim の解析ファイルではありません");
  QTest::newRow("a JSON array") << text("[1, 2, 3]")
                                << QStringLiteral("ファイル '%1' は開けません: tscsim の解析ファイルではありません");
  // Saving writes version 1, so 2 is the smallest number that counts as newer. The rest of the
  // file is intact, which leaves the version as the sole ground for refusal.
  QTest::newRow("a newer version") << edit([](nlohmann::json& d) { d["version"] = 2; })
                                   << QStringLiteral("ファイル '%1' は開けません: 新しい版 (2)");
  QTest::newRow("s as a text") << edit([](nlohmann::json& d) { d["options"]["s"] = "1"; })
                               << QStringLiteral("ファイル '%1' は開けません: \"s\" は有限の数ではありません");
  QTest::newRow("an order it does not know")
      << edit([](nlohmann::json& d) { d["options"]["order"] = "third"; })
      << QStringLiteral("ファイル '%1' は開けません: \"order\" の値を知りません");
  QTest::newRow("no curves") << edit([](nlohmann::json& d) { d["curves"] = nlohmann::json::array(); })
                             << QStringLiteral("ファイル '%1' は開けません: \"curves\" が空です");
  QTest::newRow("a checksum cut")
      << edit([](nlohmann::json& d) { d["curves"][0]["sha256"] = "12ab"; })
      << QStringLiteral("ファイル '%1' は開けません: \"sha256\" は SHA-256 の 16 進 64 桁ではありません");
  // Both rates are positive numbers, but the analysis has one curve, so it is the count that must
  // be refused. The zero rate in the next row has the right count and fails on its value instead.
  QTest::newRow("the result's rates of other curves")
      << edit([](nlohmann::json& d) { d["result"]["inputs"]["betas"] = {2, 5}; })
      << QStringLiteral("ファイル '%1' は開けません: \"betas\" の数が曲線の数と違います");
  QTest::newRow("a zero rate")
      << edit([](nlohmann::json& d) { d["result"]["inputs"]["betas"] = {0}; })
      << QStringLiteral("ファイル '%1' は開けません: \"betas\" に 0 より大きくない値があります");
  QTest::newRow("the result without its inputs")
      << edit([](nlohmann::json& d) { d["result"].erase("inputs"); })
      << QStringLiteral("ファイル '%1' は開けません: \"inputs\" がありません");
}

void TestAnalysisFile::refusedFileChangesNothing() {
  QFETCH(Spoil, spoil);
  QFETCH(QString, message);
  TDeconvolutionDialog* dialog = nullptr;
  const QString path = SavedThreeTraps(dialog);
  QVERIFY(!path.isEmpty());
  // The path is copied out before the file is spoiled, because both the spoiling and the expected
  // message need it.
  const QString curve = dialog->Curves().front().path;
  spoil(path, curve);
  // The window holds something else by now; a refusal leaves it so.
  dialog->Peaks->setCurrentIndex(2);
  // The choices now differ from those in the file, which has the third index for the peaks. If
  // opening applied part of the file before refusing it, the comparison with the state taken next
  // would fail.
  dialog->PeakAt->setText(QStringLiteral("320"));
  const QStringList before = State(*dialog);
  BoxCloser closer;
  OpenThroughButton(*dialog, path);
  QCOMPARE(closer.boxes.size(), 1);
  // The markers are replaced by name because arg() fills the lowest number present: in a message
  // holding just "%2" it would put the analysis path where the curve's belongs.
  const QString expected = QString(message)
                               .replace(QStringLiteral("%1"), QDir::toNativeSeparators(path))
                               .replace(QStringLiteral("%2"), QDir::toNativeSeparators(curve));
  QVERIFY2(closer.boxes[0].text.startsWith(expected), qPrintable(closer.boxes[0].text));
  QCOMPARE(State(*dialog), before);
}

void TestAnalysisFile::refusedSaveWritesNothing_data() {
  // What is done to a window on a copy of the three-trap example, and the start of the box's
  // text ("%1" the copy).
  using Change = std::function<void(TDeconvolutionDialog& dialog)>;
  QTest::addColumn<Change>("change");
  QTest::addColumn<QString>("message");
  // A curve the window holds but whose file it could not read again has no checksum to keep.
  QTest::newRow("a curve not on the disk") << Change([](TDeconvolutionDialog& dialog) {
    // No file of this name is ever created. The points are read from the real copy, so the curve
    // itself is good and its missing file is what stops the save.
    const QString gone = dialog.Curves().front().path + QStringLiteral(".gone");
    dialog.AddCurve(gone, data::ReadCurveFileInHeaderUnit(
                              QFile::encodeName(dialog.Curves().front().path).toStdString()));
  }) << QStringLiteral("曲線のファイル '%1.gone' を読み直せなかったため、解析を保存できません");
  QTest::newRow("an area that is not a number")
      << Change([](TDeconvolutionDialog& dialog) { dialog.Area->setText(QStringLiteral("1 mm")); })
      << QStringLiteral("'1 mm'");
  QTest::newRow("a range the wrong way round") << Change([](TDeconvolutionDialog& dialog) {
    // Both limits are valid numbers inside the curve, and only their order, 400 before 300, is
    // wrong.
    dialog.RangeLow->setText(QStringLiteral("400"));
    dialog.RangeHigh->setText(QStringLiteral("300"));
  }) << QStringLiteral("当てはめ範囲の下限は上限より小さくしてください");
}

void TestAnalysisFile::refusedSaveWritesNothing() {
  using Change = std::function<void(TDeconvolutionDialog& dialog)>;
  QFETCH(Change, change);
  QFETCH(QString, message);
  const QString curve = Copies({QStringLiteral("three_traps.txt")}).front();
  window_ = Window(curve);
  change(*window_);
  const QString path = dir_->filePath(QStringLiteral("analysis.json"));
  window_->AnalysisSaveDialog.Show = [path](const TFileDialog&) { return std::optional(path); };
  // Created after the change, so the single box counted below is the one raised by the save.
  BoxCloser closer;
  window_->SaveAnalysisButton->click();
  QCOMPARE(closer.boxes.size(), 1);
  const QString expected = QString(message).replace(QStringLiteral("%1"), QDir::toNativeSeparators(curve));
  // The text is searched rather than compared from its start, since the area row gives just the
  // quoted input '1 mm'.
  QVERIFY2(closer.boxes[0].text.contains(expected), qPrintable(closer.boxes[0].text));
  // The refusal must come before the file is opened for writing; even an empty file left behind
  // would fail here.
  QVERIFY(!QFile::exists(path));
}

void TestAnalysisFile::aResultThatComesOutOtherwiseIsSaid() {
  TDeconvolutionDialog* dialog = nullptr;
  const QString path = SavedThreeTraps(dialog);
  QVERIFY(!path.isEmpty());
  nlohmann::json document = nlohmann::json::parse(Contents(path).toStdString());
  // Only a stored output is altered. The inputs stay as saved, so the run repeats the original fit
  // and the difference appears when its result is compared with the file.
  document["result"]["fields"]["fom"] = 99.5;
  QVERIFY(Write(path, QByteArray::fromStdString(document.dump())));
  // The window still shows the original run, so its table text is what the repeated fit has to
  // reproduce.
  const QString computed = dialog->TableText();
  BoxCloser closer;
  OpenThroughButton(*dialog, path);
  // A differing result is not a refusal: the analysis opens, and the difference is told in the
  // status text without a box.
  QCOMPARE(closer.boxes.size(), 0);
  QVERIFY2(dialog->Status->text().contains(QStringLiteral("計算し直した結果が保存したものと違います")),
           qPrintable(dialog->Status->text()));
  // The result shown is the one computed; the table's constraint of the other is not put back.
  QCOMPARE(dialog->TableText(), computed);
  QCOMPARE(dialog->Grid->item(0, TDeconvolutionDialog::ColumnRange)->text(), QString());
}

void TestAnalysisFile::aResultThatCannotBeComputedAgainIsSaid() {
  TDeconvolutionDialog* dialog = nullptr;
  const QString path = SavedThreeTraps(dialog);
  QVERIFY(!path.isEmpty());
  nlohmann::json document = nlohmann::json::parse(Contents(path).toStdString());
  document["result"]["inputs"]["peakAt"] = {900};  // beyond the curve's 500 K
  QVERIFY(Write(path, QByteArray::fromStdString(document.dump())));
  BoxCloser closer;
  OpenThroughButton(*dialog, path);
  QCOMPARE(closer.boxes.size(), 1);
  QCOMPARE(dialog->Status->text(), QStringLiteral("保存した結果をもう一度計算できませんでした"));
  // The window still had the result of its own earlier run when the file was opened, so this also
  // shows that the old result is not left standing beside the newly loaded curves.
  QVERIFY(!dialog->Result());
  // The curves and choices are those of the file.
  QCOMPARE(dialog->Peaks->currentIndex(), 3);
  QCOMPARE(dialog->Background->currentIndex(), 3);
}

// Written out instead of QTEST_MAIN because the windows run under TApplication. The application is
// declared first and so outlives the test object with its widgets. qExec returns the number of
// failures, which makes the exit code non-zero when a test fails.
int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestAnalysisFile test;
  return QTest::qExec(&test, argc, argv);
}
#include "tst_analysisfile.moc"
