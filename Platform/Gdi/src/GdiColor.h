// COLORREF (0x00BBGGRR) to and from Qt colours.
#pragma once

#include <Win32/WinTypes.h>

#include <QColor>

inline QColor ToQColor(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
inline COLORREF ToColorRef(QRgb rgb) { return RGB(qRed(rgb), qGreen(rgb), qBlue(rgb)); }
