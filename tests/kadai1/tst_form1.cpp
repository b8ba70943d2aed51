// Tests of the main window as kadai1.ui builds it (controls, fonts, focus, keys, menu, scrolling)
// and of the application object: its title, the error display for exceptions escaping a command
// handler, and the exp overflow box. Every box the tests provoke is dismissed by BoxCloser.

#include <QAbstractButton>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>

#include "boxcloser.h"
#include "kadai1/tform1.h"
#include "analysis/tanalysis.h"
#include "rtl/exceptions.h"
#include "rtl/extended.h"
#include "widgets/tapplication.h"

namespace {

// The caption the error display uses for this test program.
const QString kTestTitle = QStringLiteral("tst_form1");

// The control a focus widget belongs to: itself or the ancestor placed on the client area.
QString ControlName(QWidget* widget, const QWidget* client) {
  while (widget != nullptr && widget->parentWidget() != client) widget = widget->parentWidget();
  // A widget with no ancestor directly on the client area ends the walk at null; the placeholder
  // then appears in the comparison of names instead of a crash.
  return widget != nullptr ? widget->objectName() : QStringLiteral("<outside the client area>");
}

// The casts run in order and the first that fits supplies the text. A widget of another type, or
// null, gives a placeholder that matches no row of the controls table, so the comparison there
// fails visibly.
QString TextOf(const QWidget* widget) {
  if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
  if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (auto* memo = qobject_cast<const QPlainTextEdit*>(widget)) return memo->toPlainText();
  if (auto* chart = qobject_cast<const TChart*>(widget)) return chart->Title();
  return QStringLiteral("<no text>");
}

}  // namespace

// Qt Test runs init() before and cleanup() after each test function, and for data-driven ones
// around each row, so no test sees fields, curves or connections left by another. A slot ending in
// _data fills the table that its namesake reads with QFETCH.
class TestForm1 : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void controls_data();
  void controls();
  void window();
  void memoAndChart();
  void fonts();
  void menu();
  void focusStartsOnButton1AndTabFollowsTheTabOrder();
  void focusedButtonKeys_data();
  void focusedButtonKeys();
  void returnInAnEditClicksNoButton();
  void smallWindowScrollsFixedControls();

  void titleFromFilePath_data();
  void titleFromFilePath();
  void exceptionFromHandlerIsShownAndWindowStaysUsable_data();
  void exceptionFromHandlerIsShownAndWindowStaysUsable();
  void abortFromHandlerIsSilent();
  void exceptionEscapingAnEventHandlerIsShownByNotify();
  void expOverflowShowsBoxAndComputationGoesOn();

private:
  // Shows the form and waits (bounded) until it is the active window.
  bool ShowActive();

  // Owned here and alive from init() to cleanup(). Widget pointers taken from it are good for one
  // test or one data row, so keep none beyond that.
  std::unique_ptr<TForm1> form_;
};

void TestForm1::init() { form_ = std::make_unique<TForm1>(); }

// Runs after a failed check too, since QVERIFY and QCOMPARE just return from the test function.
// The form goes while the application object from main still exists.
void TestForm1::cleanup() { form_.reset(); }

// Key and focus tests need the active window, because QApplication::focusWidget() is null without
// one. The wait gives up with false, so call this inside QVERIFY; otherwise a test would go on
// with no focus.
bool TestForm1::ShowActive() {
  form_->show();
  form_->activateWindow();
  return QTest::qWaitForWindowActive(form_.get());
}

// The row name doubles as the object name: controls() reads it back from the current data tag, so
// renaming a row changes which widget is looked up.
void TestForm1::controls_data() {
  QTest::addColumn<QString>("className");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QString>("text");

  struct Row {
    const char* name;
    const char* className;
    QRect geometry;
    const char* text;
  };
  // Geometry is x, y, width, height within the client area. The furthest edges fix the size that
  // the scrolling test expects: Label18 ends at 632 + 27 = 659 and Chart1 at 176 + 250 = 426.
  // Moving either control means changing the 659 x 426 there as well.
  const Row rows[] = {
      {"Label1", "QLabel", {0, 0, 123, 13}, "活性化エネルギーEt"},
      {"Label2", "QLabel", {40, 24, 85, 13}, "脱出周波数Vt"},
      {"Label3", "QLabel", {56, 48, 72, 13}, "トラップ数Nt"},
      {"Label4", "QLabel", {24, 72, 101, 13}, "測定開始温度To"},
      {"Label5", "QLabel", {24, 96, 101, 13}, "測定終了温度Te"},
      {"Label6", "QLabel", {48, 120, 79, 13}, "温度上昇率B"},
      {"Label8", "QLabel", {48, 144, 77, 13}, "試料断面積s"},
      {"Label7", "QLabel", {240, 0, 27, 13}, "(eV)"},
      {"Label9", "QLabel", {240, 24, 26, 13}, "(Hz)"},
      {"Label10", "QLabel", {240, 48, 45, 13}, "(cm-2)"},
      {"Label11", "QLabel", {240, 72, 19, 13}, "(K)"},
      {"Label12", "QLabel", {240, 96, 19, 13}, "(K)"},
      {"Label13", "QLabel", {240, 120, 50, 13}, "(K/min)"},
      {"Label14", "QLabel", {240, 144, 40, 13}, "(mm2)"},
      {"Label15", "QLabel", {440, 312, 64, 13}, "ピーク電流"},
      {"Label16", "QLabel", {440, 360, 64, 13}, "ピーク温度"},
      {"Label17", "QLabel", {632, 328, 26, 13}, "（Ａ）"},
      {"Label18", "QLabel", {632, 376, 27, 13}, "（Ｋ）"},
      {"Button1", "QPushButton", {320, 0, 75, 25}, "実行"},
      {"Button2", "QPushButton", {320, 32, 75, 25}, "クリア"},
      {"Button3", "QPushButton", {320, 64, 75, 25}, "終了"},
      {"Edit1", "QLineEdit", {128, 0, 105, 21}, "0.8"},
      {"Edit2", "QLineEdit", {128, 24, 105, 21}, "1e8"},
      {"Edit3", "QLineEdit", {128, 48, 105, 21}, "1e13"},
      {"Edit4", "QLineEdit", {128, 72, 105, 21}, "200"},
      {"Edit5", "QLineEdit", {128, 96, 105, 21}, "400"},
      {"Edit6", "QLineEdit", {128, 120, 105, 21}, "2"},
      {"Edit8", "QLineEdit", {128, 144, 105, 21}, "1"},
      {"Edit7", "QLineEdit", {448, 328, 177, 21}, ""},
      {"Edit9", "QLineEdit", {448, 376, 177, 21}, ""},
      {"Memo1", "QPlainTextEdit", {456, 0, 185, 297}, "Memo1"},
      {"Chart1", "TChart", {32, 176, 400, 250}, "温度と電流の関係"},
  };
  // The captions hold Japanese text in UTF-8, so they need fromUtf8; fromLatin1 would turn each
  // byte into a character of its own. Class names are plain ASCII.
  for (const Row& row : rows)
    QTest::newRow(row.name) << QString::fromLatin1(row.className) << row.geometry
                            << QString::fromUtf8(row.text);
}

void TestForm1::controls() {
  QFETCH(QString, className);
  QFETCH(QRect, geometry);
  QFETCH(QString, text);
  const QString name = QString::fromLatin1(QTest::currentDataTag());

  auto* widget = form_->findChild<QWidget*>(name);
  // Returns from the test when the name is not found, so the lines below may dereference the
  // pointer.
  QVERIFY(widget != nullptr);
  QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
  // Must be the direct parent: geometry() is relative to the parent, so the rectangles of the
  // table mean something just for children of ClientArea.
  QCOMPARE(widget->parentWidget(), form_->ClientArea);
  QCOMPARE(widget->geometry(), geometry);
  QCOMPARE(TextOf(widget), text);

  if (auto* label = qobject_cast<QLabel*>(widget)) {
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QVERIFY(!label->wordWrap());
    QCOMPARE(label->buddy(), nullptr);
  }
  // QLineEdit's own default limit is 32767 characters, so this holds only if the form raises it.
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) QCOMPARE(edit->maxLength(), INT_MAX);
  if (auto* button = qobject_cast<QPushButton*>(widget)) {
    // With autoDefault a focused push button is clicked by Return and Enter, not just by Space;
    // focusedButtonKeys depends on it. No button is the default one, which fits the test that
    // Return in an edit clicks nothing.
    QVERIFY(button->autoDefault());
    QVERIFY(!button->isDefault());
  }
}

void TestForm1::window() {
  QCOMPARE(form_->windowTitle(), QStringLiteral("tsc法によるプログラム(tarnel)"));
  const QPalette palette = form_->palette();
  // The window background has to be the button colour of the palette, whatever that is on the
  // platform, so no fixed colour is compared.
  QCOMPARE(palette.color(QPalette::Window), palette.color(QPalette::Button));
  const Qt::WindowFlags flags = form_->windowFlags();
  QVERIFY(flags.testFlags(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

  QVERIFY(ShowActive());
  // The offscreen platform draws no frame, so the frame and the client area coincide.
  QCOMPARE(form_->frameGeometry(), QRect(183, 122, 690, 475));
  QCOMPARE(form_->ScrollBox, form_->centralWidget());
  QCOMPARE(form_->ScrollBox->frameShape(), QFrame::NoFrame);
  QCOMPARE(form_->ClientArea->pos(), QPoint(0, 0));
}

void TestForm1::memoAndChart() {
  // One block means that the initial text "Memo1" has no line break after it.
  QCOMPARE(form_->Memo1->blockCount(), 1);
  QCOMPARE(form_->Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  QCOMPARE(form_->Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // Tab leaves the memo instead of typing a tab character. Without this the walk in the tab order
  // test would stop at Memo1 and never reach Chart1.
  QVERIFY(form_->Memo1->tabChangesFocus());

  QCOMPARE(form_->Series1, form_->Chart1->Series(0));
  // The 解析 menu's series wait hidden behind it: the exact curve, the data and the one-peak fit
  // (the deconvolution draws in a window of its own).
  QCOMPARE(form_->Chart1->SeriesCount(), 4);
  // Starts at 1 because index 0 is Series1, checked above; the three others must be invisible.
  for (int i = 1; i < form_->Chart1->SeriesCount(); ++i)
    QVERIFY(!form_->Chart1->Series(i)->Visible());
  QCOMPARE(form_->Series1->Count(), 0);
}

void TestForm1::fonts() {
  // Qt keeps substitutes in lower case.
  QCOMPARE(QFont::substitute(QStringLiteral("ＭＳ Ｐゴシック")), QStringLiteral("ipapgothic"));
  QCOMPARE(QFont::substitute(QStringLiteral("ＭＳ Ｐ明朝")), QStringLiteral("ipapmincho"));

  // findChildren searches all levels, so a label added anywhere below the client area changes the
  // count of 18, which matches the labels in the controls table.
  const QList<QLabel*> labels = form_->ClientArea->findChildren<QLabel*>();
  QCOMPARE(labels.size(), 18);
  for (const QLabel* label : labels) {
    const QFont font = label->font();
    QVERIFY2(font.pixelSize() == 13 && font.bold(), qPrintable(label->objectName()));
    // QFontInfo tells which font was really chosen after substitution, while QFont would just
    // repeat the family asked for. The same font may be reported under its English or its Japanese
    // name, so both pass.
    const QString family = QFontInfo(font).family();
    QVERIFY2(family == QStringLiteral("IPAPGothic") || family == QStringLiteral("IPA Pゴシック"),
             qPrintable(label->objectName() + QStringLiteral(": ") + family));
  }
  // Label7, 9 and 10 carry their own copy of the form's font: changing the form's leaves them.
  QFont other = form_->font();
  // 20 differs from the 13 checked above, so a label that inherits the form's font can be told
  // from one with its own.
  other.setPixelSize(20);
  form_->setFont(other);
  QCOMPARE(form_->Label7->font().pixelSize(), 13);
  QCOMPARE(form_->Label11->font().pixelSize(), 20);
  // The menu bar keeps the system menu font.
  QVERIFY(!form_->MainMenu1->font().bold());
}

void TestForm1::menu() {
  const QList<QAction*> top = form_->MainMenu1->actions();
  // ファイル, 解析 (its own tests are in tst_analysis), then ヘルプ (in tst_export).
  QCOMPARE(top.size(), 3);
  QCOMPARE(top.at(0)->menu(), form_->N1);
  QCOMPARE(form_->N1->title(), QStringLiteral("ファイル"));
  // Compares the whole list, so an added, missing or reordered entry fails.
  QCOMPARE(form_->N1->actions(), (QList<QAction*>{form_->N2, form_->N3, form_->SaveChartAction}));
  QCOMPARE(form_->N2->text(), QStringLiteral("セーブ"));
  QCOMPARE(form_->N3->text(), QStringLiteral("ロード"));
  // Neither a shortcut nor an "&" mnemonic is allowed on these entries.
  for (const QAction* action : {form_->N1->menuAction(), form_->N2, form_->N3, form_->SaveChartAction,
                                form_->HelpMenu->menuAction(), form_->AboutAction})
    QVERIFY(action->shortcut().isEmpty() && !action->text().contains(u'&'));
}

void TestForm1::focusStartsOnButton1AndTabFollowsTheTabOrder() {
  QVERIFY(ShowActive());
  QCOMPARE(QApplication::focusWidget(), form_->Button1);

  QStringList visited;
  // 14 is the number of tab stops: nine edits, three buttons, the memo and the chart. The last
  // step therefore has to come back to Button1, which proves that the chain is closed.
  for (int i = 0; i < 14; ++i) {
    // The key goes to whatever has the focus now, so each step starts where the one before it
    // ended.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited << ControlName(QApplication::focusWidget(), form_->ClientArea);
  }
  const QStringList expected = {"Edit1",   "Edit2", "Edit3",  "Edit4",  "Edit5",
                                "Edit6",   "Memo1", "Chart1", "Edit8",  "Button2",
                                "Button3", "Edit7", "Edit9",  "Button1"};
  QCOMPARE(visited, expected);

  // Qt delivers Shift+Tab as Key_Backtab. Going back from Button1 must land on Edit9, the stop
  // before it in the list.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
  QCOMPARE(ControlName(QApplication::focusWidget(), form_->ClientArea), QStringLiteral("Edit9"));
}

void TestForm1::focusedButtonKeys_data() {
  QTest::addColumn<int>("key");
  QTest::newRow("Space") << int(Qt::Key_Space);
  QTest::newRow("Return") << int(Qt::Key_Return);
  QTest::newRow("Enter") << int(Qt::Key_Enter);
}

void TestForm1::focusedButtonKeys() {
  QFETCH(int, key);
  QVERIFY(ShowActive());
  QSignalSpy clicked(form_->Button1, &QPushButton::clicked);
  // Sent to the focus widget, not to Button1 directly, so the test also fails if the focus starts
  // elsewhere.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
  QCOMPARE(clicked.count(), 1);
}

void TestForm1::returnInAnEditClicksNoButton() {
  QVERIFY(ShowActive());
  form_->Edit1->setFocus();
  QSignalSpy clicked1(form_->Button1, &QPushButton::clicked);
  QSignalSpy clicked2(form_->Button2, &QPushButton::clicked);
  QSignalSpy clicked3(form_->Button3, &QPushButton::clicked);
  QTest::keyClick(form_->Edit1, Qt::Key_Return);
  // Counts are never negative, so a sum of 0 means that none of the three was clicked.
  QCOMPARE(clicked1.count() + clicked2.count() + clicked3.count(), 0);
}

void TestForm1::smallWindowScrollsFixedControls() {
  QVERIFY(ShowActive());
  QScrollBar* horizontal = form_->ScrollBox->horizontalScrollBar();
  QScrollBar* vertical = form_->ScrollBox->verticalScrollBar();
  QVERIFY(!horizontal->isVisible() && !vertical->isVisible());

  form_->resize(300, 200);
  // Scroll bars follow the resize through events, so the test retries until both are shown before
  // it reads sizes.
  QTRY_VERIFY(horizontal->isVisible() && vertical->isVisible());
  QCOMPARE(form_->ClientArea->size(), QSize(659, 426));
  QCOMPARE(form_->Button1->geometry(), QRect(320, 0, 75, 25));
  // The range is the content size less what is visible: with a viewport 280 wide it would be 659 -
  // 280 = 379. The viewport is measured because the bars take an amount of room that depends on
  // the style.
  QCOMPARE(horizontal->maximum(), 659 - form_->ScrollBox->viewport()->width());
  QCOMPARE(vertical->maximum(), 426 - form_->ScrollBox->viewport()->height());

  form_->resize(900, 600);
  QTRY_VERIFY(!horizontal->isVisible() && !vertical->isVisible());
  // The client area keeps its size in a window larger than itself: it is not stretched to 900 x
  // 600 and returns to the origin.
  QCOMPARE(form_->ClientArea->geometry(), QRect(0, 0, 659, 426));
}

void TestForm1::titleFromFilePath_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("title");
  QTest::newRow("plain") << "/usr/bin/tscsim"
                         << "tscsim";
  // The folder goes, "TSCSim.bin.exe" is cut to "TSCSim", then all after the first letter becomes
  // lower case: "Tscsim".
  QTest::newRow("cut at first dot, rest lower") << "/opt/x/TSCSim.bin.exe"
                                                << "Tscsim";
  QTest::newRow("dot in folder only") << "/a.b/PROG"
                                      << "Prog";
  // The first letter is left as it is, not capitalised.
  QTest::newRow("first stays lower") << "aBC"
                                     << "abc";
  QTest::newRow("non-ASCII letters") << "/x/ÄÖÜ.exe"
                                     << "Äöü";
  QTest::newRow("nothing before the dot") << "/x/.hidden"
                                          << "";
}

void TestForm1::titleFromFilePath() {
  QFETCH(QString, path);
  QFETCH(QString, title);
  QCOMPARE(TApplication::TitleFromFilePath(path), title);
}

void TestForm1::exceptionFromHandlerIsShownAndWindowStaysUsable_data() {
  QTest::addColumn<QString>("trigger");
  QTest::addColumn<bool>("ownException");
  QTest::addColumn<QString>("message");
  QTest::addColumn<QString>("shown");
  // Message and shown text differ by a full stop added at the end; the row ending in ")" expects
  // none.
  QTest::newRow("mouse, rtl::Exception") << "mouse" << true << "計算できません"
                                         << "計算できません.";
  QTest::newRow("Space, std::exception") << "space" << false << "disk full"
                                         << "disk full.";
  QTest::newRow("Return, no dot after ')'") << "return" << true << "範囲外 (x)"
                                            << "範囲外 (x)";
  QTest::newRow("menu command") << "menu" << true << "保存できません"
                                << "保存できません.";
}

void TestForm1::exceptionFromHandlerIsShownAndWindowStaysUsable() {
  QFETCH(QString, trigger);
  QFETCH(bool, ownException);
  QFETCH(QString, message);
  QFETCH(QString, shown);

  QVERIFY(ShowActive());
  // The x is appended before the throw, so the length of Edit7's text tells how often the handler
  // ran.
  const auto handler = [&] {
    form_->Edit7->setText(form_->Edit7->text() + u'x');
    if (ownException) throw rtl::Exception(message.toStdString());
    throw std::runtime_error(message.toStdString());
  };
  // Button2 and N2 only carry the test's handler: their own commands (Clear, Save) are taken off.
  QPushButton* button = form_->Button2;
  // Removes the connections from the button to the form, whatever the signal. It must come before
  // the connect calls below, which also use the form as context and would be removed with them.
  QObject::disconnect(button, nullptr, form_.get(), nullptr);
  QObject::disconnect(form_->N2, nullptr, form_.get(), nullptr);
  // Bound as the form binds its commands: through the application object's RunCommand.
  const auto command = [handler] { TApplication::RunCommand(handler); };
  if (trigger == "menu")
    connect(form_->N2, &QAction::triggered, form_.get(), command);
  else
    connect(button, &QPushButton::clicked, form_.get(), command);

  // Returns false if the menu does not open, leaving the check to the caller: QVERIFY expands to a
  // plain return, which a function returning bool cannot use.
  const std::function<bool()> press = [&] {
    if (trigger == "menu") {
      QMenuBar* bar = form_->MainMenu1;
      QMenu* file = form_->N1;
      QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
      // The popup has to be visible before its entry is clicked.
      if (!QTest::qWaitFor([&] { return file->isVisible(); })) return false;
      QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(form_->N2).center());
    } else if (trigger == "mouse") {
      QTest::mouseClick(button, Qt::LeftButton);
    } else {
      button->setFocus();
      QTest::keyClick(button, trigger == "space" ? Qt::Key_Space : Qt::Key_Return);
    }
    return true;
  };

  // Set up before press(), because the box opens while the click is still being handled.
  BoxCloser closer;
  QSignalSpy shownSpy(Application, &TApplication::MessageShown);
  QVERIFY(press());
  QCOMPARE(shownSpy.count(), 1);
  QCOMPARE(shownSpy.at(0).at(0).toString(), kTestTitle);
  QCOMPARE(shownSpy.at(0).at(1).toString(), shown);
  QCOMPARE(closer.boxes.size(), 1);
  QCOMPARE(closer.boxes.at(0).caption, kTestTitle);
  QCOMPARE(closer.boxes.at(0).text, shown);
  QCOMPARE(closer.boxes.at(0).icon, QMessageBox::Critical);
  QCOMPARE(closer.boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // What the handler did before it threw stays done.
  QCOMPARE(form_->Edit7->text(), QStringLiteral("x"));

  // The window goes on taking input, and the same command fails the same way again.
  form_->Edit1->setFocus();
  // The cursor stands after the initial "0.8", so the typed 5 gives "0.85".
  QTest::keyClicks(form_->Edit1, "5");
  QCOMPARE(form_->Edit1->text(), QStringLiteral("0.85"));
  QVERIFY(press());
  QCOMPARE(shownSpy.count(), 2);
  QCOMPARE(closer.boxes.size(), 2);
  QCOMPARE(form_->Edit7->text(), QStringLiteral("xx"));
}

void TestForm1::abortFromHandlerIsSilent() {
  QVERIFY(ShowActive());
  int calls = 0;
  QObject::disconnect(form_->Button2, nullptr, form_.get(), nullptr);
  connect(form_->Button2, &QPushButton::clicked, form_.get(), [&] {
    TApplication::RunCommand([&] {
      // Counted before the throw, so that two silent clicks can be told from a handler that never
      // ran.
      ++calls;
      throw rtl::EAbort();
    });
  });
  BoxCloser closer;
  QSignalSpy shownSpy(Application, &TApplication::MessageShown);
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  QCOMPARE(calls, 2);
  QCOMPARE(shownSpy.count(), 0);
  QCOMPARE(closer.boxes.size(), 0);
}

void TestForm1::exceptionEscapingAnEventHandlerIsShownByNotify() {
#if defined(__SANITIZE_ADDRESS__)
  // Unwinding through Qt's frames, which have no cleanups for exceptions, leaks what they hold:
  // the last resort works, but LeakSanitizer rightly reports it.
  QSKIP("the exception unwinds through Qt's frames, which leak under LeakSanitizer");
#endif
  QVERIFY(ShowActive());
  QObject::disconnect(form_->Button2, nullptr, form_.get(), nullptr);
  // Connected without RunCommand, so the exception leaves the slot and travels through Qt's event
  // delivery before it is caught.
  connect(form_->Button2, &QPushButton::clicked, form_.get(), [] { throw rtl::Exception("直接"); });
  BoxCloser closer;
  QTest::mouseClick(form_->Button2, Qt::LeftButton);
  QCOMPARE(closer.boxes.size(), 1);
  QCOMPARE(closer.boxes.at(0).text, QStringLiteral("直接."));
  QTest::mouseClick(form_->Button1, Qt::LeftButton);  // the window still runs its commands
  // The default inputs run from 200 to 400 with one row per kelvin, both ends included: 400 - 200
  // + 1 = 201.
  QCOMPARE(form_->Series1->Count(), 201);
}

void TestForm1::expOverflowShowsBoxAndComputationGoesOn() {
  QVERIFY(ShowActive());
  BoxCloser closer;
  // e^1000 is about 10^434. The callback shows the box, and Exp still returns a value afterwards,
  // so the caller can carry on.
  const rtl::TExtended result =
      rtl::Exp(1000.0, [](const std::string& message) { Application->ShowExpOverflow(message); });
  // isinf accepts both signs, hence the second condition.
  QVERIFY(std::isinf(result) && result > 0);
  QCOMPARE(closer.boxes.size(), 1);
  // The caption is the program's file name, extension and all ("tst_form1" has none).
  QCOMPARE(closer.boxes.at(0).caption, kTestTitle);
  QCOMPARE(closer.boxes.at(0).text, QStringLiteral("exp: OVERFLOW error"));
  QCOMPARE(closer.boxes.at(0).icon, QMessageBox::Critical);
  QCOMPARE(closer.boxes.at(0).buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(closer.boxes.at(0).otherButtons, QStringList{TApplication::kHideReportsText});
  QVERIFY(closer.boxes.at(0).active);
}

int main(int argc, char** argv) {
  // Stands in for the plain QApplication of QTEST_MAIN, since the tests need RunCommand, the
  // message signal and the global Application. It must exist before any widget is made.
  TApplication app(argc, argv);
  TestForm1 test;
  // qExec returns the number of failed tests, so the process exits with 0 when all pass.
  return QTest::qExec(&test, argc, argv);
}

#include "tst_form1.moc"
