#include "widgets/tapplication.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include <memory>
#include <utility>

#include "rtl/exceptions.h"

TApplication* Application = nullptr;

namespace {

// The messages of failures, one a line.
std::string Messages(const std::vector<std::exception_ptr>& failures) {
  std::string messages;
  for (const std::exception_ptr& failure : failures) {
    try {
      std::rethrow_exception(failure);
    } catch (const rtl::Exception& error) {
      messages += messages.empty() ? "" : "\n";
      messages += error.Message();
    } catch (const std::exception& error) {
      messages += messages.empty() ? "" : "\n";
      messages += error.what();
    } catch (...) {
    }
  }
  return messages;
}

}  // namespace

ECommandFailures::ECommandFailures(std::vector<std::exception_ptr> failures)
    : rtl::Exception(Messages(failures)), failures_(std::move(failures)) {}

void ECommandFailures::Throw(const std::vector<std::exception_ptr>& failures) {
  std::vector<std::exception_ptr> some;
  for (const std::exception_ptr& failure : failures)
    if (failure) some.push_back(failure);
  if (some.size() == 1) std::rethrow_exception(some.front());
  if (some.size() > 1) throw ECommandFailures(std::move(some));
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The form names Windows fonts; Debian has the IPA fonts of the same design instead.
  QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
  QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho"));
  // Where the windows keep their choices (QSettings): ~/.config/tscsim/<program>.conf.
  setOrganizationName(QStringLiteral("tscsim"));
  Application = this;
}

TApplication::~TApplication() {
  if (Application == this) Application = nullptr;
}

const QString TApplication::kHideReportsText = QStringLiteral("この実行では表示しない(&S)");

bool TApplication::LoadQtTranslation(const QString& directory) {
  const QString folder =
      directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : directory;
  auto translator = std::make_unique<QTranslator>(this);
  if (!translator->load(QStringLiteral("qtbase_ja"), folder)) return false;
  if (qtTranslator_ != nullptr) {
    removeTranslator(qtTranslator_);
    delete qtTranslator_;
  }
  qtTranslator_ = translator.release();
  installTranslator(qtTranslator_);
  return true;
}

QString TApplication::TitleFromFilePath(const QString& filePath) {
  QString name = filePath.mid(filePath.lastIndexOf(u'/') + 1);
  const qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  // The first character may be a surrogate pair; it stays as it is, whole.
  const qsizetype first = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
  return name.left(first) + name.mid(first).toLower();
}

QString TApplication::Title() const { return TitleFromFilePath(applicationFilePath()); }

void TApplication::ShowException(const std::exception& error) {
  if (const auto* several = dynamic_cast<const ECommandFailures*>(&error)) {
    for (const std::exception_ptr& failure : several->Failures()) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& one) {
        ShowException(one);
      }
    }
    return;
  }
  if (dynamic_cast<const rtl::EAbort*>(&error) != nullptr) return;
  const auto* own = dynamic_cast<const rtl::Exception*>(&error);
  const std::string message = own != nullptr ? own->Message() : std::string(error.what());
  ShowMessageBox(Title(), QString::fromStdString(rtl::DisplayMessage(message)), false);
}

TApplication::TExpOverflowAnswer TApplication::ShowExpOverflow(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QFileInfo(applicationFilePath()).fileName(),
                  QString::fromStdString(message), QMessageBox::Ok, activeWindow());
  QAbstractButton* ok = box.button(QMessageBox::Ok);
  QPushButton* hide = box.addButton(kHideReportsText, QMessageBox::ActionRole);
  hide->setObjectName(QStringLiteral("HideReportsButton"));
  // With a second button Qt would no longer know which one Escape means; it stays OK, as does
  // Return.
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(ok);
  ExecMessageBox(box, true);
  return box.clickedButton() == hide ? TExpOverflowAnswer::HideForRun : TExpOverflowAnswer::Ok;
}

void TApplication::ShowInformation(const QString& caption, const QString& text) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, activeWindow());
  // It closes a long computation that the user may have left alone: it comes to the front.
  ExecMessageBox(box, true);
}

void TApplication::RunCommand(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    if (Application == nullptr) throw;
    Application->ShowException(error);
  }
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  // Qt cannot carry an exception through its event loop; the handler that threw has ended and
  // whatever it changed stays, as after any other command.
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(error);
    return true;
  }
}

void TApplication::ShowMessageBox(const QString& caption, const QString& text, bool bringToFront) {
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, activeWindow());
  ExecMessageBox(box, bringToFront);
}

void TApplication::ExecMessageBox(QMessageBox& box, bool bringToFront) {
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  if (bringToFront) {
    // The report interrupts a computation; it must not stay hidden behind other windows.
    box.raise();
    box.activateWindow();
  }
  emit MessageShown(box.windowTitle(), box.text());
  box.exec();
}
