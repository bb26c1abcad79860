// The framework's core: strings, geometry, GDI wrappers, windows with message maps, the application
// object, dialogs and the standard controls.
#pragma once

#include <Mfc/AfxDef.h>
#include <Mfc/AfxGlobals.h>
#include <Mfc/AfxMsg.h>
#include <Mfc/CButton.h>
#include <Mfc/CClientDC.h>
#include <Mfc/CComboBox.h>
#include <Mfc/CDC.h>
#include <Mfc/CDataExchange.h>
#include <Mfc/CDialog.h>
#include <Mfc/CEdit.h>
#include <Mfc/CMenu.h>
#include <Mfc/CPaintDC.h>
#include <Mfc/CRect.h>
#include <Mfc/CScrollBar.h>
#include <Mfc/CStatic.h>
#include <Mfc/CStringT.h>
#include <Mfc/CWinApp.h>
#include <Mfc/CWindowDC.h>
#include <Mfc/CWnd.h>
