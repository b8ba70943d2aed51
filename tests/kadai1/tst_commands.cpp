// The Clear, Exit, Save and Load commands in the window. Save and Load run with their dialogs
// replaced by a function that returns the chosen path (or nothing: the user cancels); the
// qtDialogs tests drive Qt's own dialogs instead. Error boxes are dismissed by BoxCloser.

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>
#include <optional>

#include <sys/stat.h>

#include "boxcloser.h"
#include "analysis/tanalysis.h"
#include "analysis/tchartexportdialog.h"
#include "data/textfile.h"
#include "kadai1/rowlistfile.h"
#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "widgets/tapplication.h"

namespace {

const QStringList kDefaultInputs{"0.8", "1e8", "1e13", "200", "400", "2", "1"};  // Edit1…6, Edit8

QList<QLineEdit*> Inputs(const TForm1& form) {
  return {form.Edit1, form.Edit2, form.Edit3, form.Edit4, form.Edit5, form.Edit6, form.Edit8};
}

QString Memo(const TForm1& form) { return form.Memo1->toPlainText(); }

// What Save and Load may change; compared before and after one that must change nothing.
struct Shown {
  QString memo;
  QString caption;
  bool operator==(const Shown&) const = default;
};

Shown WhatIsShown(const TForm1& form) { return {Memo(form), form.windowTitle()}; }

QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry under dir with its contents, to see that a failed Save left no trace.
QStringList Listing(const QString& dir) {
  QStringList entries;
  for (const QFileInfo& info :
       QDir(dir).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name))
    entries << info.fileName() +
                   (info.isDir() ? QStringLiteral("/") : ": " + Contents(info.filePath()));
  return entries;
}

// Red series pixels the chart draws.
int RedPixels(QWidget* chart) {
  const QImage image = chart->grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == QColor(Qt::red);
  return count;
}

// Counts the close events a widget receives.
class CloseEvents : public QObject {
public:
  explicit CloseEvents(QWidget* widget) { widget->installEventFilter(this); }
  int count = 0;

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    count += event->type() == QEvent::Close;
    return false;
  }
};

// Replaces what shows the dialog: every showing returns path (nothing: the user cancels).
void Answer(TFileDialog& dialog, const std::optional<QString>& path) {
  dialog.Show = [path](const TFileDialog&) { return path; };
}

// Answers Qt's file dialog a command opens, as a user would: records what the dialog shows,
// types path into its name field and confirms; answers the question before a file is replaced
// with replace, and cancels the file dialog when it comes back after that. Polls for at most
// ~10 s, then cancels whatever is still open.
class FileDialogDriver : public QObject {
public:
  // What a showing of the file dialog looked like (the dialog is gone once the command ends).
  struct Seen {
    QString title;
    QString nameField;
    QString directory;
    Qt::WindowModality modality;
    QWidget* parent;
    QFileDialog::AcceptMode acceptMode;
    QFileDialog::FileMode fileMode;
    QFileDialog::Options options;
    QStringList nameFilters;
    QString defaultSuffix;
    bool resizable;
  };

  // selected: what the dialog makes of the typed path (with the default suffix added, say);
  // empty for the path itself.
  FileDialogDriver(QString path, bool replace, QString selected = {})
      : path_(std::move(path)),
        selected_(selected.isEmpty() ? path_ : std::move(selected)),
        replace_(replace) {
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start(10);
  }

  QList<Seen> dialogs;    // each showing of a file dialog
  QStringList questions;  // the text of each question box

private:
  void Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal != nullptr && !modal->isVisible()) modal = nullptr;
    // A window counts once it is still up at the next poll: right after a question is answered,
    // the file dialog shows through for one poll before the dialog's accept() hides it.
    const QPointer<QWidget> previous = lastSeen_;
    lastSeen_ = modal;
    if (modal == nullptr || modal != previous) return;
    if (++polls_ > 1000) {
      QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
      return;
    }
    auto* box = qobject_cast<QMessageBox*>(modal);
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (modal != current_) {
      current_ = modal;
      answered_ = false;
      if (dialog != nullptr) dialogs << Record(dialog);
    }
    if (answered_) return;
    // Every answer is queued: the dialog's accept() runs the question's own modal loop, which
    // must not run inside this poll.
    if (box != nullptr) {
      questions << box->text();
      QMetaObject::invokeMethod(box->button(replace_ ? QMessageBox::Yes : QMessageBox::No), "click",
                                Qt::QueuedConnection);
      answered_ = true;
    } else if (dialog != nullptr && dialogs.size() > 1) {
      QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
      answered_ = true;
    } else if (dialog != nullptr && dialog->isActiveWindow()) {
      // Typed into the focused name field, the name replaces the file selected at the start;
      // the dialog is confirmed once it would return the typed name.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name == nullptr) return;
      name->setFocus();
      if (dialog->selectedFiles() == QStringList{selected_}) {
        QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        answered_ = true;
      } else {
        name->clear();
        name->setText(path_);
      }
    }
  }

  static Seen Record(QFileDialog* dialog) {
    const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return {dialog->windowTitle(),
            name ? name->text() : QStringLiteral("<no name field>"),
            dialog->directory().absolutePath(),
            dialog->windowModality(),
            dialog->parentWidget(),
            dialog->acceptMode(),
            dialog->fileMode(),
            dialog->options(),
            dialog->nameFilters(),
            dialog->defaultSuffix(),
            dialog->isSizeGripEnabled() && dialog->minimumSize() != dialog->maximumSize()};
  }

  QString path_;
  QString selected_;
  bool replace_;
  QTimer timer_;
  QPointer<QWidget> lastSeen_;
  QPointer<QWidget> current_;
  bool answered_ = false;
  int polls_ = 0;
};

}  // namespace

class TestCommands : public QObject {
  Q_OBJECT

private slots:
  void init();
  void cleanup();

  void clear_data();
  void clear();
  void runAfterClear();
  void exitClosesTheWindow();

  void cancelChangesNothing_data();
  void cancelChangesNothing();
  void dialogsStartFromTheirLastPath();
  void saveWritesEveryLine_data();
  void saveWritesEveryLine();
  void saveFailures_data();
  void saveFailures();
  void loadReplacesTheLines_data();
  void loadReplacesTheLines();
  void loadFailures_data();
  void loadFailures();
  void saveClearLoadThenRunAppends();

  void qtDialogs_data();
  void qtDialogs();
  void qtSaveDialogAsksBeforeReplacing_data();
  void qtSaveDialogAsksBeforeReplacing();
  void qtChartDialogAsksBeforeReplacingTheTypedType();

private:
  void Run() { QTest::mouseClick(form_->Button1, Qt::LeftButton); }
  void Clear() { QTest::mouseClick(form_->Button2, Qt::LeftButton); }
  QString Path(const QString& name) const { return dir_->filePath(name); }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TForm1> form_;
  QString caption_;  // the window's own caption
};

void TestCommands::init() {
  rtl::SetDecimalSeparator(".");
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  form_ = std::make_unique<TForm1>();
  caption_ = form_->windowTitle();
  form_->show();
  form_->activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(form_.get()));
}

void TestCommands::cleanup() {
  form_.reset();
  dir_.reset();
}

void TestCommands::clear_data() {
  QTest::addColumn<int>("clicks");
  QTest::newRow("once") << 1;
  QTest::newRow("twice") << 2;
}

void TestCommands::clear() {
  QFETCH(int, clicks);
  Run();
  QVERIFY(RedPixels(form_->Chart1) > 0);
  QStringList emptied;
  for (QLineEdit* edit : Inputs(*form_) + QList<QLineEdit*>{form_->Edit7, form_->Edit9})
    connect(edit, &QLineEdit::textChanged, this,
            [&emptied, edit] { emptied << edit->objectName(); });
  connect(form_->Memo1, &QPlainTextEdit::textChanged, this, [&emptied] { emptied << "Memo1"; });

  for (int i = 0; i < clicks; ++i) Clear();

  QCOMPARE(emptied.mid(0, 8),
           QStringList({"Edit1", "Edit2", "Edit3", "Edit4", "Edit5", "Edit6", "Edit8", "Memo1"}));
  for (const QLineEdit* edit : Inputs(*form_)) QCOMPARE(edit->text(), QString());
  QCOMPARE(Memo(*form_), QString());
  QCOMPARE(form_->Memo1->blockCount(), 1);
  QCOMPARE(form_->Series1->Count(), 0);
  QCOMPARE(RedPixels(form_->Chart1), 0);
  QCOMPARE(form_->Edit7->text(), QStringLiteral("1.38579771719641E-11"));
  QCOMPARE(form_->Edit9->text(), QStringLiteral("377"));
  QCOMPARE(form_->windowTitle(), caption_);
}

void TestCommands::runAfterClear() {
  Run();
  Clear();
  {
    BoxCloser closer;
    Run();
    QCOMPARE(closer.boxes.size(), 1);
    QCOMPARE(closer.boxes.at(0).text, QStringLiteral("'' は浮動小数点数ではありません."));
  }
  QCOMPARE(Memo(*form_), QString());
  QCOMPARE(form_->Series1->Count(), 0);

  const QList<QLineEdit*> inputs = Inputs(*form_);
  for (int i = 0; i < inputs.size(); ++i) inputs[i]->setText(kDefaultInputs.at(i));
  Run();
  const QStringList lines = Memo(*form_).split(u'\n');
  QCOMPARE(lines.size(), 402);
  QCOMPARE(lines.mid(0, 2), QStringList({"200", "1.09585698879899E-20"}));
  QCOMPARE(form_->Series1->Count(), 201);
}

void TestCommands::exitClosesTheWindow() {
  // Through the window's close event, as its close box: the program ends when its last window
  // closes (the exit code is checked end to end).
  CloseEvents closes(form_.get());
  QTest::mouseClick(form_->Button3, Qt::LeftButton);
  QCOMPARE(closes.count, 1);
  QVERIFY(!form_->isVisible());
}

void TestCommands::cancelChangesNothing_data() {
  QTest::addColumn<bool>("save");
  QTest::newRow("Save") << true;
  QTest::newRow("Load") << false;
}

void TestCommands::cancelChangesNothing() {
  QFETCH(bool, save);
  QVERIFY(Write(Path("old.txt"), "old\n"));
  Run();
  const Shown before = WhatIsShown(*form_);
  TFileDialog& dialog = save ? form_->SaveDialog1 : form_->OpenDialog1;
  int shown = 0;
  dialog.Show = [&shown](const TFileDialog&) -> std::optional<QString> {
    ++shown;
    return std::nullopt;
  };
  BoxCloser closer;
  (save ? form_->N2 : form_->N3)->trigger();
  QCOMPARE(shown, 1);
  QVERIFY(WhatIsShown(*form_) == before);
  QCOMPARE(dialog.FileName, QString());
  QCOMPARE(Listing(dir_->path()), QStringList{"old.txt: old\n"});
  QCOMPARE(closer.boxes.size(), 0);
}

void TestCommands::dialogsStartFromTheirLastPath() {
  QStringList starts;
  auto answering = [&starts](std::optional<QString> path) {
    return [&starts, path](const TFileDialog& dialog) {
      starts << dialog.FileName;
      return path;
    };
  };
  QVERIFY(Write(Path("in.txt"), "1\n"));
  form_->SaveDialog1.Show = answering(Path("out.txt"));
  form_->N2->trigger();
  form_->SaveDialog1.Show = answering(std::nullopt);
  form_->N2->trigger();
  form_->OpenDialog1.Show = answering(Path("in.txt"));
  form_->N3->trigger();
  form_->SaveDialog1.Show = answering(std::nullopt);
  form_->N2->trigger();
  form_->OpenDialog1.Show = answering(std::nullopt);
  form_->N3->trigger();
  // Each dialog starts empty, then from its own last confirmed path; a cancel keeps it.
  QCOMPARE(starts, QStringList({"", Path("out.txt"), "", Path("out.txt"), Path("in.txt")}));
}

void TestCommands::saveWritesEveryLine_data() {
  QTest::addColumn<QString>("memo");
  QTest::addColumn<QByteArray>("oldFile");  // null: no file before
  QTest::addColumn<QByteArray>("file");

  QTest::newRow("lines of a scan") << "Memo1\n200\n1.09585698879899E-20" << QByteArray()
                                   << QByteArray("Memo1\n200\n1.09585698879899E-20\n");
  // toPlainText() would write the no-break space as a space and the line separator as "\n".
  QTest::newRow("non-ASCII, no-break space, line separator, tab, empty line")
      << QStringLiteral("温度 K\n\n1\u00a02\u2028x\t3") << QByteArray()
      << QByteArray(
             "温度 K\n\n1\xc2\xa0"
             "2\xe2\x80\xa8x\t3\n");
  QTest::newRow("no lines: empty file") << "" << QByteArray() << QByteArray("");
  QTest::newRow("empty lines only") << "\n\n" << QByteArray() << QByteArray("\n\n\n");
  QTest::newRow("replaces a longer file whole")
      << "1" << QByteArray("a much longer old file\n") << QByteArray("1\n");
}

void TestCommands::saveWritesEveryLine() {
  QFETCH(QString, memo);
  QFETCH(QByteArray, oldFile);
  QFETCH(QByteArray, file);
  const QString path = Path("rows.txt");
  if (!oldFile.isNull()) QVERIFY(Write(path, oldFile));
  form_->Memo1->setPlainText(memo);
  Answer(form_->SaveDialog1, path);

  BoxCloser closer;
  form_->N2->trigger();
  QCOMPARE(closer.boxes.size(), 0);
  QCOMPARE(Contents(path), file);
  QCOMPARE(Listing(dir_->path()).size(), 1);  // no temporary file left behind
  QCOMPARE(form_->windowTitle(), path);
  QCOMPARE(form_->Memo1->document()->toRawText().replace(QChar::ParagraphSeparator, u'\n'), memo);
}

void TestCommands::saveFailures_data() {
  QTest::addColumn<QString>("name");  // under the test folder, <dir>
  QTest::addColumn<QString>("message");
  QTest::newRow("path is a folder")
      << "folder"
      << "ファイル '<dir>/folder' に保存できません: 同じ名前のフォルダーがあります.";
  QTest::newRow("folder missing")
      << "missing/rows.txt"
      << "ファイル '<dir>/missing/rows.txt' に保存できません: フォルダー '<dir>/missing' "
         "がありません.";
  QTest::newRow("folder is a file")
      << "file/rows.txt"
      << "ファイル '<dir>/file/rows.txt' に保存できません: フォルダー '<dir>/file' "
         "がありません.";
}

void TestCommands::saveFailures() {
  QFETCH(QString, name);
  QFETCH(QString, message);
  QVERIFY(QDir(dir_->path()).mkdir("folder"));
  QVERIFY(Write(Path("file"), "a file\n"));
  form_->setWindowTitle(Path("earlier.txt"));  // as after an earlier Save
  Run();
  const Shown before = WhatIsShown(*form_);
  const QStringList listing = Listing(dir_->path());
  Answer(form_->SaveDialog1, Path(name));

  BoxCloser closer;
  form_->N2->trigger();
  QCOMPARE(closer.boxes.size(), 1);
  QCOMPARE(closer.boxes.at(0).text, message.replace("<dir>", dir_->path()));
  QVERIFY(WhatIsShown(*form_) == before);
  QCOMPARE(Listing(dir_->path()), listing);
  // The name stays in the dialog for the next try.
  QCOMPARE(form_->SaveDialog1.FileName, Path(name));
}

void TestCommands::loadReplacesTheLines_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("memo");
  QTest::newRow("\\n line ends") << QByteArray("200\n1.5E-20\n") << "200\n1.5E-20";
  QTest::newRow("\\r\\n line ends") << QByteArray("200\r\n1.5E-20\r\n") << "200\n1.5E-20";
  QTest::newRow("no line end after the last") << QByteArray("200\n1.5E-20") << "200\n1.5E-20";
  QTest::newRow("empty lines kept, one final line end dropped")
      << QByteArray("a\n\nb\n\n") << "a\n\nb\n";
  QTest::newRow("empty file: no lines") << QByteArray("") << "";
  QTest::newRow("non-ASCII after a byte order mark") << QByteArray("\xef\xbb\xbf温度\n") << "温度";
}

void TestCommands::loadReplacesTheLines() {
  QFETCH(QByteArray, file);
  QFETCH(QString, memo);
  QVERIFY(Write(Path("rows.txt"), file));
  Run();
  Answer(form_->OpenDialog1, Path("rows.txt"));
  BoxCloser closer;
  form_->N3->trigger();
  QCOMPARE(closer.boxes.size(), 0);
  QCOMPARE(Memo(*form_), memo);
  QCOMPARE(form_->Memo1->blockCount(), int(memo.count(u'\n')) + 1);
  QCOMPARE(form_->windowTitle(), caption_);
}

void TestCommands::loadFailures_data() {
  QTest::addColumn<QString>("name");  // under the test folder, <dir>, unless absolute
  QTest::addColumn<QString>("make");  // "", "folder", "bytes", "sparse", "pipe" or "unreadable"
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<qint64>("size");     // of a sparse file
  QTest::addColumn<QString>("reason");  // as the box ends: the error display adds a "."

  const QByteArray none;
  const QString notText = QStringLiteral("UTF-8 のテキストではありません.");
  const auto limit = qint64(data::kTextFileLimit);
  QTest::newRow("missing") << "rows.txt"
                           << "" << none << qint64(0) << "ファイルがありません.";
  QTest::newRow("folder") << "rows"
                          << "folder" << none << qint64(0) << "フォルダーです.";
  QTest::newRow("device") << "/dev/null"
                          << "" << none << qint64(0) << "通常のファイルではありません.";
  // Refused before it is opened: opening a pipe would wait for a writer that never comes.
  QTest::newRow("pipe") << "rows.txt"
                        << "pipe" << none << qint64(0) << "通常のファイルではありません.";
  // The system's reason in the words Qt's file errors use, the same in every locale; a text
  // ending in ")" gets no ".".
  QTest::newRow("unreadable") << "rows.txt"
                              << "unreadable" << QByteArray("200\n") << qint64(0)
                              << "開けません (Permission denied)";
  QTest::newRow("invalid byte") << "rows.txt"
                                << "bytes" << QByteArray("200\n\xff\n") << qint64(0) << notText;
  QTest::newRow("cut off at the end")
      << "rows.txt"
      << "bytes" << QByteArray("200\n\xe6\xb8") << qint64(0) << notText;
  QTest::newRow("overlong") << "rows.txt"
                            << "bytes" << QByteArray("\xc0\xaf\n") << qint64(0) << notText;
  QTest::newRow("encoded surrogate")
      << "rows.txt"
      << "bytes" << QByteArray("\xed\xa0\x80\n") << qint64(0) << notText;
  QTest::newRow("UTF-16") << "rows.txt"
                          << "bytes"
                          << QByteArray(
                                 "2\0"
                                 "0\0"
                                 "0\0"
                                 "\n\0",
                                 8)
                          << qint64(0) << notText;
  QTest::newRow("one byte over the limit")
      << "rows.txt"
      << "sparse" << none << limit + 1 << "64 MiB を超えています.";
  // At the limit the file is read, and its zero bytes are no text.
  QTest::newRow("at the limit") << "rows.txt"
                                << "sparse" << none << limit << notText;
}

void TestCommands::loadFailures() {
  QFETCH(QString, name);
  QFETCH(QString, make);
  QFETCH(QByteArray, bytes);
  QFETCH(qint64, size);
  QFETCH(QString, reason);
  const QString path = QDir::isAbsolutePath(name) ? name : Path(name);
  if (make == "folder") QVERIFY(QDir(dir_->path()).mkdir(name));
  if (make == "bytes") QVERIFY(Write(path, bytes));
  if (make == "pipe") QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
  if (make == "unreadable") {
    QVERIFY(Write(path, bytes));
    QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
    if (QFile(path).open(QIODevice::ReadOnly)) QSKIP("the file stays readable (run as root)");
  }
  if (make == "sparse") {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
  }
  Run();
  const Shown before = WhatIsShown(*form_);
  Answer(form_->OpenDialog1, path);

  BoxCloser closer;
  form_->N3->trigger();
  QCOMPARE(closer.boxes.size(), 1);
  QCOMPARE(closer.boxes.at(0).text,
           QStringLiteral("ファイル '%1' を読み込めません: %2").arg(path, reason));
  QVERIFY(WhatIsShown(*form_) == before);
}

void TestCommands::saveClearLoadThenRunAppends() {
  Run();
  const QString saved = Memo(*form_);
  Answer(form_->SaveDialog1, Path("scan.txt"));
  Answer(form_->OpenDialog1, Path("scan.txt"));
  form_->N2->trigger();
  Clear();
  form_->N3->trigger();
  QCOMPARE(Memo(*form_), saved);

  const QList<QLineEdit*> inputs = Inputs(*form_);
  for (int i = 0; i < inputs.size(); ++i) inputs[i]->setText(kDefaultInputs.at(i));
  Run();
  // The new rows follow the loaded lines directly: the saved text without its first line.
  QCOMPARE(Memo(*form_), saved + u'\n' + saved.mid(saved.indexOf(u'\n') + 1));
}

void TestCommands::qtDialogs_data() {
  QTest::addColumn<bool>("save");
  QTest::newRow("Save") << true;
  QTest::newRow("Load") << false;
}

void TestCommands::qtDialogs() {
  QFETCH(bool, save);
  QVERIFY(Write(Path("first.txt"), "x\ny\n"));
  QVERIFY(Write(Path("second.txt"), "z\n"));
  form_->Memo1->setPlainText("a\nb");
  QAction* command = save ? form_->N2 : form_->N3;
  QFileDialog reference;  // Qt's dialog as Qt sets it up
  reference.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);

  {
    FileDialogDriver driver(save ? Path("new.txt") : Path("first.txt"), true);
    command->trigger();
    QCOMPARE(driver.dialogs.size(), 1);
    const FileDialogDriver::Seen& seen = driver.dialogs.at(0);
    QCOMPARE(seen.title, reference.windowTitle());
    QCOMPARE(seen.nameField, QString());
    // Modal over the whole program, the window its parent.
    QCOMPARE(seen.modality, Qt::ApplicationModal);
    QCOMPARE(seen.parent, form_.get());
    QCOMPARE(seen.acceptMode, reference.acceptMode());
    QCOMPARE(seen.fileMode, save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QVERIFY(!seen.options.testFlag(QFileDialog::DontConfirmOverwrite));
    QCOMPARE(seen.nameFilters, reference.nameFilters());
    QCOMPARE(seen.defaultSuffix, QString());
    QVERIFY(seen.resizable);
    QVERIFY(driver.questions.isEmpty());
  }
  if (save) {
    QCOMPARE(Contents(Path("new.txt")), QByteArray("a\nb\n"));
    QCOMPARE(form_->windowTitle(), Path("new.txt"));
  } else {
    QCOMPARE(Memo(*form_), QStringLiteral("x\ny"));
  }

  // The next time the dialog opens in the folder of the last path, its name in the name field.
  FileDialogDriver driver(save ? Path("other.txt") : Path("second.txt"), true);
  command->trigger();
  QCOMPARE(driver.dialogs.size(), 1);
  QCOMPARE(driver.dialogs.at(0).nameField,
           save ? QStringLiteral("new.txt") : QStringLiteral("first.txt"));
  QCOMPARE(driver.dialogs.at(0).directory, QDir(dir_->path()).absolutePath());
  if (save)
    QCOMPARE(Contents(Path("other.txt")), QByteArray("a\nb\n"));
  else
    QCOMPARE(Memo(*form_), QStringLiteral("z"));
}

void TestCommands::qtSaveDialogAsksBeforeReplacing_data() {
  QTest::addColumn<bool>("replace");
  QTest::newRow("refused") << false;
  QTest::newRow("replaced") << true;
}

void TestCommands::qtSaveDialogAsksBeforeReplacing() {
  QFETCH(bool, replace);
  const QString path = Path("rows.txt");
  QVERIFY(Write(path, "old\n"));
  form_->Memo1->setPlainText("new");

  FileDialogDriver driver(path, replace);
  form_->N2->trigger();
  QCOMPARE(driver.questions.size(), 1);
  QVERIFY(driver.questions.at(0).contains("rows.txt"));
  // A refusal returns to the file dialog, which the user then cancels.
  QCOMPARE(driver.dialogs.size(), replace ? 1 : 2);
  QCOMPARE(Contents(path), replace ? QByteArray("new\n") : QByteArray("old\n"));
  QCOMPARE(form_->windowTitle(), replace ? path : caption_);
  QCOMPARE(Memo(*form_), QStringLiteral("new"));
}

// グラフを画像で保存…: a name typed without an extension gets that of the selected type (PNG,
// the first), and the file of that name is only replaced after the question.
void TestCommands::qtChartDialogAsksBeforeReplacingTheTypedType() {
  const QString path = Path("chart.png");
  QVERIFY(Write(path, "old\n"));
  Run();

  // The picture's options as offered, remembered in the tests' own settings file.
  QStandardPaths::setTestModeEnabled(true);
  form_->Analysis->ShowChartExport = [](TChartExportDialog& dialog) { dialog.accept(); };
  FileDialogDriver driver(Path("chart"), true, path);
  form_->SaveChartAction->trigger();
  QCOMPARE(driver.dialogs.size(), 1);
  QCOMPARE(driver.dialogs.at(0).nameFilters.size(), 3);
  QCOMPARE(driver.dialogs.at(0).defaultSuffix, QStringLiteral("png"));
  QCOMPARE(driver.questions.size(), 1);
  QVERIFY(driver.questions.at(0).contains("chart.png"));
  QVERIFY(Contents(path).startsWith("\x89PNG"));
  QCOMPARE(form_->Analysis->ChartDialog1.FileName, path);
}

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  TestCommands test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_commands.moc"
