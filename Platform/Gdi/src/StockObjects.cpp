/*
 * Builds the stock pens, brushes, fonts and the 1x1 bitmap on the first request and keeps their
 * handles until the process ends. TheStock() fills the table through small helpers that mark each
 * object as stock, which makes DeleteObject leave it in place. StockObject and StockBitmap then
 * just read the finished table.
 */
#include <Gdi/WinGdi.h>

#include <cwchar>
#include <mutex>

#include "BitmapObject.h"
#include "BrushObject.h"
#include "DcObject.h"
#include "FontObject.h"
#include "PenObject.h"

namespace {
struct Stock {
  // Indexed directly by the stock constants. Slots that are not assigned, such as DEFAULT_PALETTE,
  // stay null and are returned as null.
  HGDIOBJ objects[20] = {};
  HBITMAP bitmap = nullptr;
};

template <typename T>
HGDIOBJ AddStock(std::shared_ptr<T> object) {
  // Set before Add, so no thread can find the object in the table without its mark.
  object->stock = true;
  return GdiObjects::Add(std::move(object));
}

HGDIOBJ StockPen(int style, COLORREF color) {
  LOGPEN pen{static_cast<UINT>(style), {1, 0}, color};
  return AddStock(std::make_shared<PenObject>(pen));
}

HGDIOBJ StockBrush(UINT style, COLORREF color) {
  LOGBRUSH brush{style, color, 0};
  return AddStock(std::make_shared<BrushObject>(brush));
}

HGDIOBJ StockFont(LONG height, const wchar_t* face, BYTE pitch) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = FW_NORMAL;
  font.lfPitchAndFamily = pitch;
  std::wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
  return AddStock(std::make_shared<FontObject>(font));
}

Stock& TheStock() {
  // C++ runs this initialiser once and makes other threads wait for it. Nothing inside may call
  // StockObject() or StockBitmap(), as that would enter the same initialiser again. The table is
  // never deleted, so it can still be read while static objects are destroyed.
  static Stock* stock = [] {
    auto* s = new Stock;
    s->objects[WHITE_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
    s->objects[LTGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(192, 192, 192));
    s->objects[GRAY_BRUSH] = StockBrush(BS_SOLID, RGB(128, 128, 128));
    s->objects[DKGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(64, 64, 64));
    s->objects[BLACK_BRUSH] = StockBrush(BS_SOLID, RGB(0, 0, 0));
    s->objects[NULL_BRUSH] = StockBrush(BS_NULL, 0);
    s->objects[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
    s->objects[BLACK_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
    s->objects[NULL_PEN] = StockPen(PS_NULL, 0);
    s->objects[OEM_FIXED_FONT] = StockFont(12, L"Courier New", FIXED_PITCH | FF_MODERN);
    s->objects[ANSI_FIXED_FONT] = StockFont(12, L"Courier New", FIXED_PITCH | FF_MODERN);
    s->objects[ANSI_VAR_FONT] = StockFont(12, L"MS Sans Serif", VARIABLE_PITCH | FF_SWISS);
    s->objects[SYSTEM_FONT] = StockFont(16, L"System", VARIABLE_PITCH | FF_SWISS);
    s->objects[DEVICE_DEFAULT_FONT] = StockFont(16, L"System", VARIABLE_PITCH | FF_SWISS);
    s->objects[SYSTEM_FIXED_FONT] = StockFont(16, L"Fixedsys", FIXED_PITCH | FF_MODERN);
    // The negative height asks for an em of 11 pixels; the positive heights above are cell
    // heights, which FontObject::Resolve() converts.
    s->objects[DEFAULT_GUI_FONT] = StockFont(-11, L"MS Shell Dlg", VARIABLE_PITCH | FF_SWISS);
    HGDIOBJ dcBrush = StockBrush(BS_SOLID, RGB(255, 255, 255));
    GdiObjects::FindAs<BrushObject>(dcBrush, OBJ_BRUSH)->dcBrush = true;
    s->objects[DC_BRUSH] = dcBrush;
    HGDIOBJ dcPen = StockPen(PS_SOLID, 0);
    // StockPen returns only a handle, so the object is looked up again to set the flag. ToQPen
    // then ignores the black stored here.
    GdiObjects::FindAs<PenObject>(dcPen, OBJ_PEN)->dcPen = true;
    s->objects[DC_PEN] = dcPen;
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(0xFF000000u);
    auto bitmap = std::make_shared<BitmapObject>();
    // The recorded depth is 1 although the surface stores its single pixel as RGB32.
    bitmap->bitsPerPixel = 1;
    bitmap->surface = std::make_shared<ImageSurface>(std::move(one));
    bitmap->stock = true;
    s->bitmap = static_cast<HBITMAP>(GdiObjects::Add(std::move(bitmap)));
    return s;
  }();
  return *stock;
}
}  // namespace

HGDIOBJ StockObject(int index) {
  if (index < 0 || index >= 20) return nullptr;
  return TheStock().objects[index];
}

HBITMAP StockBitmap() { return TheStock().bitmap; }

extern "C" HGDIOBJ GetStockObject(int index) { return StockObject(index); }
