// tscsim: the window program. Creates the application object and the main window, and runs the
// event loop until the window is closed.

#include <exception>
#include <memory>

#include "kadai1/tform1.h"
#include "rtl/convert.h"
#include "widgets/tapplication.h"

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  std::unique_ptr<TForm1> form;
  try {
    rtl::SetDecimalSeparator(rtl::LocaleDecimalSeparator());
    // Qt's own dialogs in Japanese, like the window; without the file they stay in English.
    app.LoadQtTranslation();
    form = std::make_unique<TForm1>();
    Form1 = form.get();
    Form1->show();
    app.exec();
  } catch (const std::exception& error) {
    app.ShowException(error);
  }
  Form1 = nullptr;
  return 0;
}
