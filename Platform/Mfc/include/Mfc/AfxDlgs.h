// Common dialogs.
#pragma once

#include <Mfc/AfxWin.h>
#include <Mfc/CFileDialog.h>
