// The program's entry: the application object (a static object of the program) runs.
#include <windows.h>

#include "mfc/Application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  mfc::CWinApp* app = mfc::AfxGetApp();
  if (!app || !app->InitInstance()) return 0;
  return app->Run();
}
