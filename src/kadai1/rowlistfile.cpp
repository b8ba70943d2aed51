#include "kadai1/rowlistfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDir>
#include <QIODevice>
#include <QStringDecoder>

#include <string>

#include "data/textfile.h"
#include "widgets/savefile.h"
#include "rtl/exceptions.h"

void SaveRowList(const QString& path, const QString& lines) {
  const QByteArray bytes = lines.isEmpty() ? QByteArray() : (lines + u'\n').toUtf8();
  SaveFileThrough(path, [&bytes](QIODevice& file) { return file.write(bytes) == bytes.size(); });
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
