/*
 * Keeps lists of equally sized images cut from bitmap strips and draws them into a device context.
 * Adding copies the pixels into bitmaps the list owns and settles transparency once, per pixel, so
 * the caller's strip and mask are not needed afterwards. Drawing then works from that stored map
 * alone. Indexes are positions in a vector, so removing an image shifts the later ones down by
 * one.
 */
#include <Controls/CommCtrl.h>

#include <vector>

// One image: its colours, and which pixels are transparent.
struct ImageEntry {
  // Owned by the list but not freed by this struct, so code that drops an entry has to call
  // DeleteObject first.
  HBITMAP bitmap;
  // Row by row, cx * cy flags; pixel (x, y) is at y * cx + x.
  std::vector<bool> transparent;
};

struct _IMAGELIST {
  int cx;
  int cy;
  UINT flags;
  // CLR_NONE means no background, which makes ImageList_Draw leave transparent pixels untouched.
  COLORREF background = CLR_NONE;
  std::vector<ImageEntry> images;
};

namespace {
bool Valid(HIMAGELIST list) { return list && list->cx > 0 && list->cy > 0; }

// Copies the images of a strip; transparent(x, y) tells which strip pixels are see-through.
template <typename Transparent>
int AddStrip(HIMAGELIST list, HBITMAP image, Transparent transparent) {
  BITMAP bm{};
  // A strip narrower than one image is refused, so a successful check means the loop runs at least
  // once.
  if (!Valid(list) || !image || !GetObjectW(image, sizeof(bm), &bm) || bm.bmWidth < list->cx) return -1;
  HDC source = CreateCompatibleDC(nullptr);
  HGDIOBJ oldSource = SelectObject(source, image);
  HDC target = CreateCompatibleDC(nullptr);
  const int first = static_cast<int>(list->images.size());
  // Only whole images are taken: a 50 pixel strip with cx 16 gives images at 0, 16 and 32, and the
  // last 2 pixels are ignored.
  for (int left = 0; left + list->cx <= bm.bmWidth; left += list->cx) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = list->cx;
    // The negative height makes the bitmap top-down.
    info.bmiHeader.biHeight = -list->cy;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    ImageEntry entry{CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), {}};
    if (!entry.bitmap) break;
    HGDIOBJ old = SelectObject(target, entry.bitmap);
    BitBlt(target, 0, 0, list->cx, list->cy, source, left, 0, SRCCOPY);
    // A bitmap can be selected into only one device context at a time, so it is released here for
    // ImageList_Draw to select later.
    SelectObject(target, old);
    entry.transparent.resize(static_cast<size_t>(list->cx) * list->cy);
    for (int y = 0; y < list->cy; ++y)
      for (int x = 0; x < list->cx; ++x)
        entry.transparent[static_cast<size_t>(y) * list->cx + x] = transparent(source, left + x, y);
    list->images.push_back(std::move(entry));
  }
  SelectObject(source, oldSource);
  DeleteDC(source);
  DeleteDC(target);
  // The index of the first new image, or -1 when none was added.
  return static_cast<int>(list->images.size()) > first ? first : -1;
}
}  // namespace

extern "C" {
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto* list = new _IMAGELIST{cx, cy, flags};
  // The initial count only reserves space; the list still starts empty and grows as needed.
  list->images.reserve(initial > 0 ? initial : 0);
  return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (!Valid(list)) return FALSE;
  for (ImageEntry& e : list->images) DeleteObject(e.bitmap);
  delete list;
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  if (!Valid(list)) return -1;
  // Without a mask, or in a list created without ILC_MASK, the images are fully opaque.
  if (!mask || !(list->flags & ILC_MASK)) return AddStrip(list, image, [](HDC, int, int) { return false; });
  HDC maskDC = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(maskDC, mask);
  const int index = AddStrip(list, image, [&](HDC, int x, int y) {
    // White mask pixels are transparent, any other colour is opaque.
    return (GetPixel(maskDC, x, y) & 0xFFFFFF) == 0xFFFFFF;
  });
  SelectObject(maskDC, old);
  DeleteDC(maskDC);
  return index;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  if (!Valid(list)) return -1;
  const bool masked = (list->flags & ILC_MASK) && mask != CLR_NONE;
  return AddStrip(list, image, [&](HDC source, int x, int y) {
    // Reads the strip through the context AddStrip has selected it into, comparing only the 24
    // colour bits.
    return masked && (GetPixel(source, x, y) & 0xFFFFFF) == (mask & 0xFFFFFF);
  });
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  if (!Valid(list) || index < -1 || index >= static_cast<int>(list->images.size())) return FALSE;
  // Index -1 removes all images, any other index just that one.
  const int from = index < 0 ? 0 : index, to = index < 0 ? static_cast<int>(list->images.size()) : index + 1;
  for (int i = from; i < to; ++i) DeleteObject(list->images[i].bitmap);
  list->images.erase(list->images.begin() + from, list->images.begin() + to);
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) { return Valid(list) ? static_cast<int>(list->images.size()) : 0; }

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!Valid(list) || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  if (!Valid(list)) return CLR_NONE;
  const COLORREF old = list->background;
  list->background = color;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) { return Valid(list) ? list->background : CLR_NONE; }

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style) {
  if (!Valid(list) || !dc || index < 0 || index >= static_cast<int>(list->images.size())) return FALSE;
  const ImageEntry& e = list->images[index];
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, e.bitmap);
  // Transparent pixels show the list's background colour, or what is below with ILD_TRANSPARENT
  // (or when the list has no background colour).
  const bool seeThrough = (style & ILD_TRANSPARENT) || list->background == CLR_NONE;
  for (int row = 0; row < list->cy; ++row) {
    int run = 0;
    // Opaque pixels are gathered into runs and copied with one BitBlt each. The extra step at col
    // == cx flushes a run that reaches the right edge: with cx 4 and only column 2 transparent,
    // columns 0-1 are copied at col 2 and column 3 at col 4.
    for (int col = 0; col <= list->cx; ++col) {
      const bool clear = col < list->cx && e.transparent[static_cast<size_t>(row) * list->cx + col];
      if (col < list->cx && !clear) {
        ++run;
        continue;
      }
      if (run) BitBlt(dc, x + col - run, y + row, run, 1, source, col - run, row, SRCCOPY);
      run = 0;
      if (clear && !seeThrough) SetPixel(dc, x + col, y + row, list->background);
    }
  }
  SelectObject(source, old);
  DeleteDC(source);
  return TRUE;
}
}
