// The standalone program's one application object; our WinMain (platform/mfc) runs it.
#include "standalone/win/StandAloneApp.h"

qv::CQuillarventStandAloneMFCApp theApp;
