// Compiled into every target that links the standard controls: the dialog manager may then create them
// without the program registering them first.
#include <Controls/CommCtrl.h>

namespace {
const bool loaderAdded = (McAddWindowClassLoader(&InitCommonControls), true);
}  // namespace
