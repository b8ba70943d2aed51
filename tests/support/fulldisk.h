// A folder where a file can grow to only a few more bytes, for tests of what a writer does when
// the disk fills up. Where tests/support/with-small-disk.sh could mount a small tmpfs (its path in
// TSCSIM_SMALL_DISK), the folder is on it and a filler file takes all but `room` bytes of it: the
// writer meets ENOSPC as on a full disk. Elsewhere the process's file size limit stops every file
// at `room` bytes: the writer meets the same short write, then EFBIG.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <unistd.h>

class TFullDisk {
public:
  // Set Fill(room) up after the folder holds what the test needs there.
  TFullDisk() {
    if (const char* disk = std::getenv("TSCSIM_SMALL_DISK"); disk && *disk) {
      folder_ = QString::fromLocal8Bit(disk) + QStringLiteral("/test");
      QDir(folder_).removeRecursively();
      QDir().mkpath(folder_);
      small_ = true;
    } else {
      dir_ = std::make_unique<QTemporaryDir>();
      folder_ = dir_->path();
    }
  }
  TFullDisk(const TFullDisk&) = delete;
  TFullDisk& operator=(const TFullDisk&) = delete;
  ~TFullDisk() {
    if (limited_) {
      ::setrlimit(RLIMIT_FSIZE, &oldLimit_);
      std::signal(SIGXFSZ, oldHandler_);
    }
    if (small_) QDir(folder_).removeRecursively();
  }

  QString Folder() const { return folder_; }
  QString Path(const QString& name) const { return folder_ + u'/' + name; }
  bool OnSmallDisk() const { return small_; }

  // Leaves room for about `room` more bytes in any new file; false when it could not.
  bool Fill(long room) {
    if (small_) {
      struct statvfs disk {};
      if (::statvfs(QFile::encodeName(folder_).constData(), &disk) != 0) return false;
      const long long free = (long long)disk.f_bavail * (long long)disk.f_frsize;
      const QByteArray filler(int(std::max(0LL, free - room)), 'x');
      const QByteArray name = QFile::encodeName(Path(QStringLiteral(".filler")));
      const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (fd < 0) return false;
      const bool written = ::write(fd, filler.constData(), size_t(filler.size())) == filler.size();
      return ::close(fd) == 0 && written;
    }
    // A write past the limit raises SIGXFSZ, which would end the process; ignored, it fails.
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &oldLimit_);
    struct rlimit limit = oldLimit_;
    limit.rlim_cur = rlim_t(room);
    limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    return limited_;
  }

  // What the system says of the failure the writer meets.
  QString Reason() const { return QString::fromLocal8Bit(std::strerror(small_ ? ENOSPC : EFBIG)); }

  // The names in the folder, the filler left out.
  QStringList Listing() const {
    QStringList names =
        QDir(folder_).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    names.removeAll(QStringLiteral(".filler"));
    return names;
  }

private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString folder_;
  bool small_ = false;
  bool limited_ = false;
  struct rlimit oldLimit_ {};
  void (*oldHandler_)(int) = SIG_DFL;
};
