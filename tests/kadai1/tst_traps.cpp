// 解析 > トラップを追加…: the table of extra traps, the exact overlay of their sum and of each trap,
// and a table the window refuses.
#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cmath>
#include <functional>
#include <memory>

#include "boxcloser.h"
#include "kadai1/tform1.h"
#include "analysis/tanalysis.h"
#include "analysis/ttrapsdialog.h"
#include "kinetics/kinetics.h"
#include "rtl/convert.h"
#include "rtl/exceptions.h"
#include "widgets/palette.h"
#include "widgets/tapplication.h"

namespace {

QString Cell(const QTableWidget* table, int row, int column) {
  return table->item(row, column)->text();
}

void SetCell(QTableWidget* table, int row, int column, const QString& text) {
  table->item(row, column)->setText(text);
}

void PressOk(TTrapsDialog& dialog) {
  dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
}

// Whether any pixel of the picture has exactly the colour.
bool HasColour(const QImage& image, const QColor& colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixelColor(x, y).rgb() == colour.rgb()) return true;
  return false;
}

}  // namespace

class TestTraps : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void menuItemFollowsTheLogScale();
  void rowsAreAddedAndRemoved();
  void cancelKeepsTheTraps();
  void overlayDrawsTheSumAndEachTrap();
  void rowsAndLegendShareTheTrapNumbers();
  void keptTrapsShowShortTextsThatReadBackExactly();
  void refusedTableChangesNothing_data();
  void refusedTableChangesNothing();

private:
  void Run() { QTest::mouseClick(form_->Button1, Qt::LeftButton); }
  QImage Chart() { return form_->Chart1->grab().toImage(); }
  // Opens the dialog and lets act work on it instead of the user.
  void EditTraps(const std::function<void(TTrapsDialog&)>& act) {
    form_->Analysis->ShowTraps = act;
    form_->TrapsAction->trigger();
  }
  // Adds one row with the given Et (the other texts those of the form's trap) and presses OK.
  void AddTrap(const QString& Et) {
    EditTraps([&Et](TTrapsDialog& dialog) {
      dialog.AddButton->click();
      SetCell(dialog.Table, dialog.Table->rowCount() - 1, TTrapsDialog::EtColumn, Et);
      PressOk(dialog);
    });
  }

  std::unique_ptr<TForm1> form_;
};

void TestTraps::init() {
  rtl::SetDecimalSeparator(".");
  form_ = std::make_unique<TForm1>();
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestTraps::cleanup() { form_.reset(); }

void TestTraps::menuItemFollowsTheLogScale() {
  const QList<QAction*> items = form_->AnalysisMenu->actions();
  QVERIFY(items.indexOf(form_->TrapsAction) == items.indexOf(form_->LogScaleAction) + 1);
  QCOMPARE(form_->TrapsAction->text(), QStringLiteral("トラップを追加…"));
  // Usable before any Run: the table does not need one.
  QVERIFY(form_->TrapsAction->isEnabled());
}

void TestTraps::rowsAreAddedAndRemoved() {
  form_->Edit1->setText("0.65");
  EditTraps([](TTrapsDialog& dialog) {
    QCOMPARE(dialog.Table->rowCount(), 0);
    dialog.AddButton->click();
    dialog.AddButton->click();
    dialog.AddButton->click();
    QCOMPARE(dialog.Table->rowCount(), 3);
    // A new row starts as the form's own trap, first order.
    QCOMPARE(Cell(dialog.Table, 0, TTrapsDialog::EtColumn), QStringLiteral("0.65"));
    QCOMPARE(Cell(dialog.Table, 0, TTrapsDialog::VtColumn), QStringLiteral("1e8"));
    QCOMPARE(Cell(dialog.Table, 0, TTrapsDialog::NtColumn), QStringLiteral("1e13"));
    SetCell(dialog.Table, 0, TTrapsDialog::EtColumn, "0.5");
    SetCell(dialog.Table, 1, TTrapsDialog::EtColumn, "0.6");
    SetCell(dialog.Table, 2, TTrapsDialog::EtColumn, "0.7");
    // The selected row goes; with none selected, the last.
    dialog.Table->selectRow(0);
    dialog.RemoveButton->click();
    dialog.Table->clearSelection();
    QCOMPARE(Cell(dialog.Table, 0, TTrapsDialog::EtColumn), QStringLiteral("0.6"));
    dialog.RemoveButton->click();
    QCOMPARE(dialog.Table->rowCount(), 1);
    QCOMPARE(Cell(dialog.Table, 0, TTrapsDialog::EtColumn), QStringLiteral("0.6"));
    auto* order = qobject_cast<QComboBox*>(
        dialog.Table->cellWidget(0, TTrapsDialog::OrderColumn));
    QCOMPARE(order->currentText(), QStringLiteral("一次"));
    order->setCurrentIndex(2);  // 一般, with the b of its column
    SetCell(dialog.Table, 0, TTrapsDialog::BColumn, "1.8");
    PressOk(dialog);
  });
  QCOMPARE(form_->Analysis->ExtraTraps.size(), std::size_t(1));
  QCOMPARE(form_->Analysis->ExtraTraps[0].Et, 0.6);
  QCOMPARE(form_->Analysis->ExtraTraps[0].model.order, kinetics::TOrder::General);
  QCOMPARE(form_->Analysis->ExtraTraps[0].model.b, 1.8);

  // The next time the table shows the kept traps; removing the last row removes them all.
  EditTraps([](TTrapsDialog& dialog) {
    QCOMPARE(dialog.Table->rowCount(), 1);
    QCOMPARE(Cell(dialog.Table, 0, TTrapsDialog::BColumn), QStringLiteral("1.8"));
    dialog.RemoveButton->click();
    dialog.RemoveButton->click();  // nothing left to remove: no harm
    PressOk(dialog);
  });
  QVERIFY(form_->Analysis->ExtraTraps.empty());
}

void TestTraps::cancelKeepsTheTraps() {
  AddTrap("0.6");
  EditTraps([](TTrapsDialog& dialog) {
    dialog.RemoveButton->click();
    dialog.reject();
  });
  QCOMPARE(form_->Analysis->ExtraTraps.size(), std::size_t(1));
}

void TestTraps::overlayDrawsTheSumAndEachTrap() {
  Run();
  form_->ExactCurveAction->trigger();
  const QImage oneTrap = Chart();
  // A shallower trap peaks well before the form's own (Et 0.8 eV, peak near 300 K).
  AddTrap("0.6");
  QVERIFY(form_->Analysis->ExactSeries->Visible());
  QCOMPARE(form_->Analysis->ExactSeries->Title(), QStringLiteral("厳密解 (合計)"));
  QCOMPARE(form_->Analysis->TrapSeries.size(), std::size_t(2));
  const int count = form_->Analysis->ExactSeries->Count();
  QCOMPARE(count, 201);
  for (std::size_t k = 0; k < 2; ++k) {
    const TFastLineSeries* series = form_->Analysis->TrapSeries[k];
    QVERIFY(series->Visible());
    QCOMPARE(series->Count(), count);
    QCOMPARE(series->SeriesColor(), ComponentColour(k));
    QCOMPARE(series->Title(), QStringLiteral("トラップ %1").arg(k + 1));
  }
  // The sum is the two traps' currents added; both are positive, so a relative 1e-12 covers
  // the rounding of one addition with room to spare.
  for (int i = 0; i < count; ++i) {
    const double sum = form_->Analysis->TrapSeries[0]->Point(i).y + form_->Analysis->TrapSeries[1]->Point(i).y;
    QVERIFY(std::abs(form_->Analysis->ExactSeries->Point(i).y - sum) <= 1e-12 * std::abs(sum));
  }
  // The first trap is the form's own: the curve the overlay draws without extra traps. The two
  // come from the same closed form, so they agree to a few rounding steps (1e-9 relative).
  const std::vector<tsc::TTscRow> own =
      kinetics::TExactModel(tsc::TTscParams{0.8, 1e8, 1e13, 200, 400, 2, 1}).ScanRows();
  QCOMPARE(int(own.size()), count);
  for (int i = 0; i < count; ++i)
    QVERIFY(std::abs(form_->Analysis->TrapSeries[0]->Point(i).y - own[std::size_t(i)].I) <=
            1e-9 * std::abs(own[std::size_t(i)].I) + 1e-300);
  // The chart shows each trap's colour and the black sum in place of the blue curve.
  const QImage twoTraps = Chart();
  QVERIFY(HasColour(twoTraps, ComponentColour(0)) && HasColour(twoTraps, ComponentColour(1)));
  QVERIFY(!HasColour(oneTrap, ComponentColour(1)));
  QVERIFY(form_->Chart1->LegendVisible());

  // Without extra traps again, the overlay is the one of a single trap, to the pixel.
  EditTraps([](TTrapsDialog& dialog) {
    dialog.RemoveButton->click();
    PressOk(dialog);
  });
  QCOMPARE(Chart(), oneTrap);
  // Off: every curve of the overlay goes.
  AddTrap("0.6");
  form_->ExactCurveAction->trigger();
  for (const TFastLineSeries* series : form_->Analysis->TrapSeries) QVERIFY(!series->Visible());
  QVERIFY(!form_->Analysis->ExactSeries->Visible() && !form_->Chart1->LegendVisible());
}

// The form's own trap is トラップ 1 in the legend and in kinetics' messages; the table's rows, the
// extra traps, are numbered on from 2 and renumbered when a row goes.
void TestTraps::rowsAndLegendShareTheTrapNumbers() {
  Run();
  form_->ExactCurveAction->trigger();
  form_->Analysis->ExtraTraps = {kinetics::TTrap{0.6, 1e8, 1e13, {}},
                                 kinetics::TTrap{0.7, 1e8, 1e13, {}}};
  AddTrap("0.9");
  QCOMPARE(form_->Analysis->TrapSeries.size(), std::size_t(4));
  EditTraps([this](TTrapsDialog& dialog) {
    QCOMPARE(dialog.Table->rowCount(), 3);
    for (int row = 0; row < 3; ++row)
      QCOMPARE(dialog.Table->verticalHeaderItem(row)->text(),
               form_->Analysis->TrapSeries[std::size_t(row) + 1]->Title());
    const auto* note = dialog.findChild<QLabel*>(QStringLiteral("TrapsNote"));
    QVERIFY(note != nullptr);
    QVERIFY2(note->text().startsWith(form_->Analysis->TrapSeries[0]->Title() + u' '),
             qPrintable(note->text()));
    dialog.Table->selectRow(0);
    dialog.RemoveButton->click();
    QCOMPARE(dialog.Table->verticalHeaderItem(0)->text(), QStringLiteral("トラップ 2"));
    QCOMPARE(dialog.Table->verticalHeaderItem(1)->text(), QStringLiteral("トラップ 3"));
    dialog.AddButton->click();
    QCOMPARE(dialog.Table->verticalHeaderItem(2)->text(), QStringLiteral("トラップ 4"));
    dialog.reject();
  });
  QCOMPARE(form_->Analysis->TrapSeries[1]->Title(), QStringLiteral("トラップ 2"));
}

// Values read in six digits where those are the value; a trap typed with more keeps them all, so
// OK without an edit changes nothing.
void TestTraps::keptTrapsShowShortTextsThatReadBackExactly() {
  const kinetics::TTrap kept{0.612345678, 1.5e14, 1e13, {}};
  form_->Analysis->ExtraTraps = {kept};
  EditTraps([](TTrapsDialog& dialog) {
    QCOMPARE(Cell(dialog.Table, 0, TTrapsDialog::EtColumn), QStringLiteral("0.612345678"));
    QCOMPARE(Cell(dialog.Table, 0, TTrapsDialog::VtColumn), QStringLiteral("1.5E14"));
    QCOMPARE(Cell(dialog.Table, 0, TTrapsDialog::NtColumn), QStringLiteral("1E13"));
    PressOk(dialog);
  });
  QCOMPARE(form_->Analysis->ExtraTraps.size(), std::size_t(1));
  const kinetics::TTrap& read = form_->Analysis->ExtraTraps[0];
  QCOMPARE(read.Et, kept.Et);
  QCOMPARE(read.Vt, kept.Vt);
  QCOMPARE(read.Nt, kept.Nt);
}

void TestTraps::refusedTableChangesNothing_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("order");
  QTest::addColumn<QString>("message");
  QTest::newRow("Et not a number") << int(TTrapsDialog::EtColumn) << "abc" << 0
                                   << "'abc' は浮動小数点数ではありません";
  QTest::newRow("empty Nt") << int(TTrapsDialog::NtColumn) << "" << 0
                            << "'' は浮動小数点数ではありません";
  QTest::newRow("comma with the point as separator")
      << int(TTrapsDialog::VtColumn) << "1,5e8" << 0 << "'1,5e8' は浮動小数点数ではありません";
  QTest::newRow("b of the general order") << int(TTrapsDialog::BColumn) << "x" << 2
                                          << "'x' は浮動小数点数ではありません";
  // A number the physics refuses is told with the trap's place: the form's own trap is first and
  // the table already holds one, so the new row is the third.
  QTest::newRow("negative Et") << int(TTrapsDialog::EtColumn) << "-0.5" << 0 << "3番目のトラップ: ";
}

void TestTraps::refusedTableChangesNothing() {
  QFETCH(int, column);
  QFETCH(QString, text);
  QFETCH(int, order);
  QFETCH(QString, message);
  Run();
  form_->ExactCurveAction->trigger();
  AddTrap("0.6");
  const QImage before = Chart();
  BoxCloser closer;
  bool accepted = true;
  EditTraps([&](TTrapsDialog& dialog) {
    dialog.AddButton->click();
    const int row = dialog.Table->rowCount() - 1;
    qobject_cast<QComboBox*>(dialog.Table->cellWidget(row, TTrapsDialog::OrderColumn))
        ->setCurrentIndex(order);
    SetCell(dialog.Table, row, column, text);
    PressOk(dialog);
    accepted = dialog.result() == QDialog::Accepted;
  });
  QVERIFY(!accepted);  // the dialog stays for the table to be mended
  QCOMPARE(closer.boxes.size(), 1);
  // The physics's refusal is checked up to the trap's place; its reason is kinetics's own.
  if (message.endsWith(QStringLiteral(": ")))
    QVERIFY2(closer.boxes[0].text.startsWith(message), qPrintable(closer.boxes[0].text));
  else
    QCOMPARE(closer.boxes[0].text, QString::fromStdString(rtl::DisplayMessage(message.toStdString())));
  QCOMPARE(form_->Analysis->ExtraTraps.size(), std::size_t(1));
  QCOMPARE(Chart(), before);
}

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestTraps test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_traps.moc"
