#include "widgets/savefile.h"

#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "rtl/exceptions.h"

namespace {

QString Quoted(const QString& path) { return u'\'' + QDir::toNativeSeparators(path) + u'\''; }

// The system's words for an errno value.
QString SystemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

[[noreturn]] void FailSave(const QString& path, const QString& reason) {
  throw rtl::Exception(
      QStringLiteral("ファイル %1 に保存できません: %2").arg(Quoted(path), reason).toStdString());
}

[[noreturn]] void FailWrite(const QString& path, const QString& systemReason) {
  FailSave(path, QStringLiteral("書き込みに失敗しました (%1)").arg(systemReason));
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

// The file a save replaces: a symbolic link's target, so that the link stays a link.
QString Destination(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// A new file beside the destination, which only this process knows, written in full, flushed to
// the disk and closed before it replaces the destination; removed again on every failure.
class TTemporaryFile {
public:
  explicit TTemporaryFile(const QString& destination) {
    const QFileInfo info(destination);
    // The permissions a new file gets (0666 less the umask) or those of the file replaced.
    struct stat old {};
    const bool replaces = ::stat(QFile::encodeName(destination).constData(), &old) == 0;
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      const QString name =
          QStringLiteral(".%1.%2~")
              .arg(info.fileName())
              .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
      name_ = QFile::encodeName(info.absolutePath() + u'/' + name);
      fd_ = ::open(name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
      error_ = errno;
      return;
    }
    created_ = true;
    if (replaces && ::fchmod(fd_, old.st_mode & 07777) != 0) error_ = errno;
  }
  TTemporaryFile(const TTemporaryFile&) = delete;
  TTemporaryFile& operator=(const TTemporaryFile&) = delete;
  ~TTemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    if (created_ && !renamed_) ::unlink(name_.constData());
  }

  // 0 when the file was made, else the errno that stopped it.
  [[nodiscard]] int OpenError() const { return error_; }

  // Writes every byte, flushes them to the disk and closes; 0 or the errno of the failure.
  int WriteAll(const QByteArray& bytes) {
    const char* next = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
      const ssize_t written = ::write(fd_, next, size_t(left));
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      if (written == 0) return ENOSPC;
      next += written;
      left -= written;
    }
    if (::fsync(fd_) != 0) return errno;
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) != 0 ? errno : 0;
  }

  // Puts the file in the destination's place in one step; 0 or the errno of the failure.
  int Replace(const QString& destination) {
    const QByteArray target = QFile::encodeName(destination);
    if (::rename(name_.constData(), target.constData()) != 0) return errno;
    renamed_ = true;
    // The folder's entry reaches the disk too; a folder that cannot be synced changes nothing.
    const QByteArray folder = QFile::encodeName(QFileInfo(destination).absolutePath());
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
      ::fsync(dir);
      ::close(dir);
    }
    return 0;
  }

private:
  QByteArray name_;
  int fd_ = -1;
  int error_ = 0;
  bool created_ = false;
  bool renamed_ = false;
};

}  // namespace

void SaveFileThrough(const QString& path, const std::function<bool(QIODevice& device)>& write) {
  const QFileInfo target(path);
  if (target.isDir()) FailSaveOpen(path, QString());
  const QString destination = Destination(path);
  TTemporaryFile file(destination);
  if (const int error = file.OpenError()) FailSaveOpen(path, SystemReason(error));

  // The whole content is formed in memory first: whatever the writer does, the disk sees it only
  // through WriteAll, which checks every write, the flush and the close itself.
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!write(buffer)) FailSave(path, QStringLiteral("書き込みに失敗しました"));
  }
  if (const int error = file.WriteAll(bytes)) FailWrite(path, SystemReason(error));
  if (const int error = file.Replace(destination)) FailWrite(path, SystemReason(error));
}
