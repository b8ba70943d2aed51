// Writing a file so that a failure leaves nothing half-written: the one place the window's
// commands save through, with the messages the user sees when a save fails. Qt Core only.
#pragma once

#include <QString>

#include <functional>

class QIODevice;

// Writes path through write, which fills the device it is given and returns whether it
// succeeded. The bytes go to a temporary file beside path that replaces it only once all of them
// are written; a failure leaves an earlier file as it was and no new one. Throws rtl::Exception
// "ファイル 'path' に保存できません: reason".
void SaveFileThrough(const QString& path, const std::function<bool(QIODevice& device)>& write);
