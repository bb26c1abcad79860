// The progress windows implement the one progress callback interface that the upload reports to.
#pragma once

#include <Recovery/ProgressCallback.h>
