// The row list (the memo's lines) as a file: UTF-8 text, every line ended by "\n". Saving goes
// through a temporary file that replaces the old one only when it is complete; loading reads the
// file through data::ReadTextFile, as every file the program reads, and checks the whole text
// before it hands back a line. Failures throw rtl::Exception with a message that names the file
// and the reason.
#pragma once

#include <QString>

// Writes lines (separated by "\n", with no line end after the last) to path, each line ended by
// "\n". The empty text is no lines and makes an empty file. An existing file is replaced only
// when the new one is written whole; on a failure it stays as it was.
void SaveRowList(const QString& path, const QString& lines);

// Reads the lines of the UTF-8 text file at path, separated by "\n" with no line end after the
// last. "\r\n" and a lone "\r" end a line as "\n" does; a line end at the very end adds no
// empty line, so an empty file (or one holding only a line end) is no lines. A byte order mark
// at the start is not part of the text. Throws data::EFileRead, naming path with the system's
// separators, for what data::ReadTextFile refuses and for bytes that are no UTF-8 text.
QString LoadRowList(const QString& path);
