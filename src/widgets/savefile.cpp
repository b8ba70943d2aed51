#include "widgets/savefile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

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

void SaveFileThrough(const QString& path, const std::function<bool(QIODevice& device)>& write) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) FailSaveOpen(path, file.errorString());
  // Without commit() the temporary file is removed and the old file is left untouched.
  if (!write(file) || !file.commit())
    FailSave(path, QStringLiteral("書き込みに失敗しました (%1)").arg(file.errorString()));
}
