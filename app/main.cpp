// Entry of the client: takes no arguments, returns 0 when the main window
// has been closed.
#include <QApplication>

#include "ui/fonts.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  InstallChineseFonts();
  return 0;
}
