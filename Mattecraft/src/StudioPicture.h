// The program's picture, drawn rather than stored: a green-screen studio with the name and, below it,
// lines of text (the version line first). Used by the splash window and the about box.
#pragma once

#include <Mfc/AfxWin.h>

#include <string>

void DrawStudioPicture(CDC& dc, const CRect& r, int titlePoints, int floorHeight, const std::wstring& lines,
                       CPoint linesAt, int linePoints);
// The version line as the pictures show it.
std::wstring VersionLine();
