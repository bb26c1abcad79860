/*
 * Registers the window classes of the control library, at most once per process however often or
 * from whichever thread either entry point is called.
 */
#include <Controls/CommCtrl.h>

#include <mutex>

#include "ButtonControl.h"
#include "ComboBoxControl.h"
#include "EditControl.h"
#include "ListBoxControl.h"
#include "ListViewControl.h"
#include "ProgressControl.h"
#include "ScrollBarControl.h"
#include "StaticControl.h"
#include "TrackBarControl.h"
#include "UpDownControl.h"

extern "C" {
VOID InitCommonControls() {
  static std::once_flag once;
  std::call_once(once, [] {
    mc::controls::ButtonControl::Register();
    mc::controls::StaticControl::Register();
    mc::controls::EditControl::Register();
    mc::controls::ListBoxControl::Register();
    mc::controls::ComboBoxControl::Register();
    mc::controls::TrackBarControl::Register();
    mc::controls::UpDownControl::Register();
    mc::controls::ScrollBarControl::Register();
    mc::controls::ProgressControl::Register();
    mc::controls::ListViewControl::Register();
  });
}

BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init) {
  // A null pointer or a wrong dwSize fails before anything is registered. The dwICC mask is not
  // read, so a valid call registers the whole list above.
  if (!init || init->dwSize != sizeof(INITCOMMONCONTROLSEX)) return FALSE;
  InitCommonControls();
  return TRUE;
}
}
