// Common controls: track bars, up-down controls, progress bars and image lists.
#pragma once

#include <Mfc/AfxWin.h>
#include <Mfc/CImageList.h>
#include <Mfc/CListCtrl.h>
#include <Mfc/CProgressCtrl.h>
#include <Mfc/CSliderCtrl.h>
#include <Mfc/CSpinButtonCtrl.h>
