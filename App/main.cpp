// The converter: the library's start-up, the languages, the main window and the language window, then the event
// loop until the main window closes.
#include <QApplication>

#include "FormLocal.h"
#include "JobFactory.h"
#include "Locale.h"
#include "UnitLSelect.h"
#include "UnitMain.h"
#include "platform/Memory.h"
#include "platform/TempFile.h"

int main(int argc, char** argv)
{
  plat::UseOneHeap();  // the jobs' threads allocate from the heap that large drawings get on huge pages
  // Stopped by SIGTERM, SIGINT or SIGHUP during a write (a logout, a kill), the window leaves no temporary file
  // beside the target it was writing.
  plat::RemoveTempFilesOnSignal();
  QApplication app(argc, argv);
  // Right-to-left languages keep the window's left-to-right layout.
  QApplication::setLayoutDirection(Qt::LeftToRight);
  QApplication::setQuitOnLastWindowClosed(true);

  InitializeLibrary();
  RegisterLanguages();
  InstallLocaleWindowHooks();

  TLibraryJobFactory factory;
  int result = 0;
  {
    TFrmMain window(factory);
    TFormlocal::SetMainForm(&window);
    TFormLang languageWindow;  // made hidden; "-select" opens one of its own
    window.show();
    result = QApplication::exec();
  }
  ClearLanguages();
  return result;
}
