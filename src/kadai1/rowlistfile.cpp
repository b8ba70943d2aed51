#include "kadai1/rowlistfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <string>

#include "data/textfile.h"
#include "rtl/exceptions.h"

namespace {

QString Quoted(const QString& path) { return u'\'' + QDir::toNativeSeparators(path) + u'\''; }

[[noreturn]] void FailSave(const QString& path, const QString& reason) {
  throw rtl::Exception(
      QStringLiteral("ファイル %1 に保存できません: %2").arg(Quoted(path), reason).toStdString());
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
  const std::string shownPath = QDir::toNativeSeparators(path).toStdString();
  const std::string bytes = data::ReadTextFile(shownPath);
  // A NUL byte is valid UTF-8 but no text has one; a UTF-16 file is full of them. The decoder is
  // stateless, so that a sequence cut off at the end of the file counts as an error as well.
  if (bytes.find('\0') != std::string::npos) throw data::EFileRead(shownPath, data::kNotUtf8Text);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
  if (decoder.hasError()) throw data::EFileRead(shownPath, data::kNotUtf8Text);

  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  if (text.endsWith(u'\n')) text.chop(1);
  return text;
}
