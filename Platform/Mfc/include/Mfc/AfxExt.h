// Extension classes: the bitmap button.
#pragma once

#include <Mfc/AfxWin.h>
#include <Mfc/CBitmapButton.h>
