#include "widgets/tapplication.h"

#include <QFileInfo>
#include <QFont>
#include <QMessageBox>

#include "rtl/exceptions.h"

TApplication* Application = nullptr;

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
  // The form names Windows fonts; Debian has the IPA fonts of the same design instead.
  QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"));
  QFont::insertSubstitution(QStringLiteral("ＭＳ Ｐ明朝"), QStringLiteral("IPAPMincho"));
  Application = this;
}

TApplication::~TApplication() {
  // The hook captures this object; the computation must not call into it once it is gone.
  if (hookInstalled_) rtl::SetExpOverflowHook(std::move(previousHook_));
  if (Application == this) Application = nullptr;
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
  if (dynamic_cast<const rtl::EAbort*>(&error) != nullptr) return;
  const auto* own = dynamic_cast<const rtl::Exception*>(&error);
  const std::string message = own != nullptr ? own->Message() : std::string(error.what());
  ShowMessageBox(Title(), QString::fromStdString(rtl::DisplayMessage(message)), false);
}

void TApplication::ShowExpOverflow(const std::string& message) {
  ShowMessageBox(QFileInfo(applicationFilePath()).fileName(), QString::fromStdString(message),
                 true);
}

void TApplication::InstallExpOverflowHook() {
  rtl::ExpOverflowHook previous =
      rtl::SetExpOverflowHook([this](const std::string& message) { ShowExpOverflow(message); });
  if (!hookInstalled_) previousHook_ = std::move(previous);
  hookInstalled_ = true;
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
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  if (bringToFront) {
    // The report interrupts a computation; it must not stay hidden behind other windows.
    box.raise();
    box.activateWindow();
  }
  emit messageShown(caption, text);
  box.exec();
}
