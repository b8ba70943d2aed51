#include "kadai1/rowlistfile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include "rtl/exceptions.h"

namespace {

QString Quoted(const QString& path) { return u'\'' + QDir::toNativeSeparators(path) + u'\''; }

[[noreturn]] void FailSave(const QString& path, const QString& reason) {
  throw rtl::Exception(
      QStringLiteral("ファイル %1 に保存できません: %2").arg(Quoted(path), reason).toStdString());
}

[[noreturn]] void FailLoad(const QString& path, const QString& reason) {
  throw rtl::Exception(
      QStringLiteral("ファイル %1 を読み込めません: %2").arg(Quoted(path), reason).toStdString());
}

// Why a save to path could not start; the system's report only when no plainer reason applies.
[[noreturn]] void FailSaveOpen(const QString& path, const QString& systemReason) {
  const QFileInfo target(path);
  if (target.isDir()) FailSave(path, QStringLiteral("同じ名前のフォルダーがあります"));
  const QFileInfo folder(target.absolutePath());
  if (!folder.isDir())
    FailSave(path, QStringLiteral("フォルダー %1 がありません").arg(Quoted(folder.filePath())));
  FailSave(path, QStringLiteral("ファイルを作れません (%1)").arg(systemReason));
}

}  // namespace

void SaveRowList(const QString& path, const QString& lines) {
  const QByteArray bytes = lines.isEmpty() ? QByteArray() : (lines + u'\n').toUtf8();
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) FailSaveOpen(path, file.errorString());
  // Without commit() the temporary file is removed and the old file is left untouched.
  if (file.write(bytes) != bytes.size() || !file.commit())
    FailSave(path, QStringLiteral("書き込みに失敗しました (%1)").arg(file.errorString()));
}

QString LoadRowList(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    const QFileInfo info(path);
    if (!info.exists()) FailLoad(path, QStringLiteral("ファイルがありません"));
    if (info.isDir()) FailLoad(path, QStringLiteral("フォルダーです"));
    FailLoad(path, QStringLiteral("開けません (%1)").arg(file.errorString()));
  }
  // A device or pipe has no size to check and may never end.
  if (file.isSequential()) FailLoad(path, QStringLiteral("通常のファイルではありません"));
  const QString tooLarge = QStringLiteral("%1 MiB を超えています").arg(kRowListFileLimit >> 20);
  if (file.size() > kRowListFileLimit) FailLoad(path, tooLarge);
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    FailLoad(path, QStringLiteral("読み取りに失敗しました (%1)").arg(file.errorString()));
  // The file may have grown since its size was checked.
  if (bytes.size() > kRowListFileLimit) FailLoad(path, tooLarge);

  // A NUL byte is valid UTF-8 but no text has one; a UTF-16 file is full of them. The decoder is
  // stateless, so that a sequence cut off at the end of the file counts as an error as well.
  const QString notText = QStringLiteral("UTF-8 のテキストではありません");
  if (bytes.contains('\0')) FailLoad(path, notText);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) FailLoad(path, notText);

  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}
