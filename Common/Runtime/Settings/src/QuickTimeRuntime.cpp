#include <QuickTime/MovieToolbox.h>
#include <Settings/QuickTimeRuntime.h>

// QuickTime output is offered when the movie toolbox can be started and entered here.
bool IsQuickTimeRuntimePresent() { return IsMovieToolboxAvailable(); }
