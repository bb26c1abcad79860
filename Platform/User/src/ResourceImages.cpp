/*
 * Loads icons, cursors and bitmaps from resources, files or built-in drawings, and draws icons
 * into device contexts. LoadImageW is the way in: it sends bitmaps to LoadBitmapImage, and turns
 * icons and cursors into an IconObject that AddIcon stores in one process-wide table under a new
 * handle. Drawing looks the handle up again through FindIcon, and DestroyIcon removes entries that
 * are not shared. The table also holds the cached standard pictures and the current cursor. Its
 * mutex is not recursive, so code holding it must not call AddIcon, FindIcon or anything that
 * leads to them.
 */
#include <Gdi/GdiBridge.h>
#include <User/WinUser.h>
#include <Win32/FileApi.h>
#include <Win32/WinError.h>

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include <cstring>
#include <map>
#include <mutex>

#include "IconObject.h"

void ScreenCursorChanged(HCURSOR cursor);

namespace {
// Handles are map keys, not pointers. They start at 0x30000 and grow by 4 without reuse, so a
// handle that was destroyed finds nothing instead of a newer icon.
struct IconTable {
  std::mutex lock;
  std::map<uintptr_t, std::shared_ptr<IconObject>> icons;
  std::map<int, HICON> standard;
  uintptr_t next = 0x30000;
  HCURSOR current = nullptr;
};
IconTable& T() {
  // Allocated once and not freed, so the table can still be used while other statics are destroyed
  // at exit.
  static auto* t = new IconTable;
  return *t;
}

// Takes the table lock itself. The object should be complete by now, because other threads can
// find it as soon as the handle is known.
HICON AddIcon(std::shared_ptr<IconObject> icon) {
  IconTable& t = T();
  std::lock_guard<std::mutex> guard(t.lock);
  uintptr_t value = t.next;
  t.next += 4;
  t.icons.emplace(value, std::move(icon));
  return reinterpret_cast<HICON>(value);
}

// Returns a copy of the resource, or an empty array when it is not found or has no data. Callers
// test the size before reading fields.
QByteArray ResourceBytes(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return QByteArray();
  const void* data = LockResource(LoadResource(module, found));
  DWORD size = SizeofResource(module, found);
  return data ? QByteArray(static_cast<const char*>(data), static_cast<int>(size)) : QByteArray();
}

// Reads in 64 KiB chunks until ReadFile fails or delivers nothing. A file that can't be opened
// gives an empty array, just like an empty file.
QByteArray FileBytes(LPCWSTR path) {
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return QByteArray();
  QByteArray bytes;
  char chunk[65536];
  DWORD read = 0;
  while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0) bytes.append(chunk, static_cast<int>(read));
  CloseHandle(file);
  return bytes;
}

// Reads little-endian: bytes 34 12 give 0x1234. The casts to uint8_t stop bytes from 0x80 up being
// sign-extended where char is signed. There is no range check, so callers must know that at + 1 is
// inside the array.
uint16_t Word(const QByteArray& b, int at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}
uint32_t Dword(const QByteArray& b, int at) { return Word(b, at) | (static_cast<uint32_t>(Word(b, at + 2)) << 16); }

// Decodes one icon image (a DIB with its AND mask, or a PNG) by wrapping it as a one-entry .ico file.
QImage DecodeIconEntry(const QByteArray& entry) {
  // 40 bytes is a full BITMAPINFOHEADER, which covers the reads at offsets 4, 8, 14 below.
  if (entry.size() < 40) return QImage();
  bool png = entry.startsWith("\x89PNG");
  int width = png ? 0 : static_cast<int>(Dword(entry, 4));
  // The DIB's height counts the colour rows and the mask rows together, so a stored 64 means a
  // 32-pixel icon.
  int height = png ? 0 : static_cast<int>(Dword(entry, 8)) / 2;
  QByteArray file;
  auto put16 = [&file](uint16_t v) { file.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8)); };
  auto put32 = [&](uint32_t v) { put16(static_cast<uint16_t>(v)), put16(static_cast<uint16_t>(v >> 16)); };
  // The directory header: reserved, type 1 (icon), one image. Cursors are wrapped as icons too,
  // since their callers have already taken the hotspot out.
  put16(0), put16(1), put16(1);
  // Sizes are single bytes here, and 0 stands for 256.
  file.append(static_cast<char>(width >= 256 ? 0 : width)).append(static_cast<char>(height >= 256 ? 0 : height));
  file.append('\0').append('\0');
  put16(1), put16(png ? 32 : Word(entry, 14));
  put32(static_cast<uint32_t>(entry.size()));
  // The image data starts after the 6-byte header and one 16-byte entry.
  put32(22);
  file.append(entry);
  QBuffer buffer(&file);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  // A failed read gives a null image, which stays null through the conversion; callers test for it
  // with isNull.
  return reader.read().convertToFormat(QImage::Format_ARGB32);
}

// Picks the image of a whole .ico/.cur file closest to the wanted size.
std::shared_ptr<IconObject> FromIconFile(const QByteArray& file, int cx, int cy) {
  // The type word is 1 for icons and 2 for cursors. The file's own type decides what the object
  // becomes, not what the caller asked for.
  if (file.size() < 6 || Word(file, 0) != 0 || (Word(file, 2) != 1 && Word(file, 2) != 2)) return nullptr;
  bool cursor = Word(file, 2) == 2;
  int count = Word(file, 4);
  int best = -1, bestScore = 1 << 30;
  // The second condition stops at the first entry that would run past the end, whatever count
  // claims.
  for (int i = 0; i < count && 6 + i * 16 + 16 <= file.size(); ++i) {
    int at = 6 + i * 16;
    int w = static_cast<uint8_t>(file[at]) ? static_cast<uint8_t>(file[at]) : 256;
    int h = static_cast<uint8_t>(file[at + 1]) ? static_cast<uint8_t>(file[at + 1]) : 256;
    // For a wanted 32 by 32, a 16 by 16 image and a 48 by 48 image both score 32; the strict
    // comparison keeps the one listed first.
    int score = std::abs(w - cx) + std::abs(h - cy);
    if (score < bestScore) best = i, bestScore = score;
  }
  if (best < 0) return nullptr;
  int at = 6 + best * 16;
  uint32_t size = Dword(file, at + 8), offset = Dword(file, at + 12);
  if (offset + size > static_cast<uint32_t>(file.size())) return nullptr;
  auto icon = std::make_shared<IconObject>();
  icon->image = DecodeIconEntry(file.mid(static_cast<int>(offset), static_cast<int>(size)));
  icon->cursor = cursor;
  // Cursor entries keep the hotspot in these two words; in icon entries they are the planes and
  // bit count.
  if (cursor) icon->hotspot = QPoint(Word(file, at + 4), Word(file, at + 6));
  return icon->image.isNull() ? nullptr : icon;
}

// RT_GROUP_ICON / RT_GROUP_CURSOR directories with their entries.
std::shared_ptr<IconObject> FromGroup(HMODULE module, LPCWSTR name, bool cursor, int cx, int cy) {
  QByteArray dir = ResourceBytes(module, name, cursor ? RT_GROUP_CURSOR : RT_GROUP_ICON);
  if (dir.size() < 6) return nullptr;
  int count = Word(dir, 4);
  int best = -1, bestScore = 1 << 30;
  // Entries are 14 bytes here, not 16 as in a file: they end in a 2-byte resource id instead of a
  // 4-byte offset.
  for (int i = 0; i < count && 6 + i * 14 + 14 <= dir.size(); ++i) {
    int at = 6 + i * 14;
    int w = cursor ? Word(dir, at) : (static_cast<uint8_t>(dir[at]) ? static_cast<uint8_t>(dir[at]) : 256);
    // Cursor groups store 16-bit sizes with the mask rows counted in the height, so 32 by 64 means
    // 32 by 32. Icon groups use single bytes with 0 for 256.
    int h = cursor ? Word(dir, at + 2) / 2 : (static_cast<uint8_t>(dir[at + 1]) ? static_cast<uint8_t>(dir[at + 1]) : 256);
    int score = std::abs(w - cx) + std::abs(h - cy);
    if (score < bestScore) best = i, bestScore = score;
  }
  if (best < 0) return nullptr;
  WORD id = Word(dir, 6 + best * 14 + 12);
  QByteArray entry = ResourceBytes(module, MAKEINTRESOURCEW(id), cursor ? RT_CURSOR : RT_ICON);
  auto icon = std::make_shared<IconObject>();
  icon->cursor = cursor;
  if (cursor) {
    if (entry.size() < 4) return nullptr;
    icon->hotspot = QPoint(Word(entry, 0), Word(entry, 2));
    // The hotspot's two words come before the DIB and must go, or the decoder would read its
    // header 4 bytes early.
    entry = entry.mid(4);
  }
  icon->image = DecodeIconEntry(entry);
  return icon->image.isNull() ? nullptr : icon;
}

// Simple pictures for the standard icons and cursors.
std::shared_ptr<IconObject> Standard(int id, bool cursor) {
  auto icon = std::make_shared<IconObject>();
  icon->cursor = cursor;
  // LoadStandard hands the same handle to every later caller, so DestroyIcon must not remove it.
  icon->shared = true;
  icon->standard = id;
  icon->image = QImage(32, 32, QImage::Format_ARGB32);
  // A new QImage has undefined pixels, so it is cleared before painting.
  icon->image.fill(Qt::transparent);
  QPainter p(&icon->image);
  p.setRenderHint(QPainter::Antialiasing);
  if (cursor) {
    // All cursor ids get this same arrow as their picture; ScreenCursorChanged uses the stored id
    // to pick the real shape on screen.
    QPainterPath arrow;
    arrow.moveTo(0, 0);
    arrow.lineTo(0, 20);
    arrow.lineTo(5, 15);
    arrow.lineTo(9, 23);
    arrow.lineTo(12, 22);
    arrow.lineTo(8, 14);
    arrow.lineTo(14, 14);
    arrow.closeSubpath();
    p.fillPath(arrow, Qt::white);
    p.strokePath(arrow, QPen(Qt::black, 1));
  } else {
    // IDI_APPLICATION, IDI_HAND (error), IDI_QUESTION, IDI_EXCLAMATION (warning), IDI_ASTERISK (information).
    const int kind = std::clamp(id - 32512, 0, 4);
    p.setPen(Qt::NoPen);
    // Ids 32512 to 32516 give kinds 0 to 4, and higher ones are clamped to 4, so 32518 shows the
    // information picture.
    if (kind == 3) {
      // Warning: a yellow triangle with a black exclamation mark.
      QPainterPath triangle;
      triangle.moveTo(16, 2);
      triangle.lineTo(30.5, 29);
      triangle.lineTo(1.5, 29);
      triangle.closeSubpath();
      p.fillPath(triangle, QColor(250, 200, 30));
      p.strokePath(triangle, QPen(QColor(150, 110, 0), 1));
      p.setBrush(Qt::black);
      p.drawRoundedRect(QRectF(14.5, 10, 3, 11), 1.2, 1.2);
      p.drawEllipse(QRectF(14.3, 22.5, 3.4, 3.4));
    } else if (kind == 0) {
      // Application: a window with its title bar.
      p.setBrush(QColor(70, 110, 200));
      p.drawRect(QRectF(3, 5, 26, 22));
      p.setBrush(Qt::white);
      p.drawRect(QRectF(5, 11, 22, 14));
    } else {
      // Indexed by kind; slots 0 and 3 are placeholders, as those kinds are drawn above.
      static const QColor discs[] = {QColor(), QColor(210, 40, 40), QColor(40, 90, 200), QColor(), QColor(40, 90, 200)};
      p.setBrush(discs[kind]);
      p.drawEllipse(QRectF(2, 2, 28, 28));
      p.setBrush(Qt::white);
      if (kind == 1) {
        // Error: a white cross.
        p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(10.5, 10.5), QPointF(21.5, 21.5));
        p.drawLine(QPointF(21.5, 10.5), QPointF(10.5, 21.5));
      } else if (kind == 4) {
        // Information: a white "i".
        p.drawEllipse(QRectF(14.2, 7, 3.6, 3.6));
        p.drawRoundedRect(QRectF(14.4, 13, 3.2, 12), 1, 1);
      } else {
        // Question: a white question mark.
        QPainterPath hook;
        hook.moveTo(11.5, 12.5);
        hook.cubicTo(11.5, 6.5, 20.5, 6.5, 20.5, 12.5);
        hook.cubicTo(20.5, 16, 16, 16, 16, 19.5);
        // Without this the open curve would be filled as well as stroked.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap));
        p.drawPath(hook);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(14.3, 22, 3.4, 3.4));
      }
    }
  }
  return icon;
}

HICON LoadStandard(int id, bool cursor) {
  IconTable& t = T();
  // Keeps an icon and a cursor with the same id apart: 32512 gives 65024 and 65025.
  int key = id * 2 + (cursor ? 1 : 0);
  {
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.standard.find(key);
    if (it != t.standard.end()) return it->second;
  }
  // The lock was released above because AddIcon takes it again.
  HICON made = AddIcon(Standard(id, cursor));
  std::lock_guard<std::mutex> guard(t.lock);
  t.standard[key] = made;
  return made;
}

// Both sources end up as the bytes of a .bmp file, which Qt then decodes. A resource lacks the
// file header, so one is built for it.
HBITMAP LoadBitmapImage(HINSTANCE instance, LPCWSTR name, UINT flags) {
  QByteArray bytes;
  if (flags & LR_LOADFROMFILE) {
    bytes = FileBytes(name);
  } else {
    QByteArray dib = ResourceBytes(reinterpret_cast<HMODULE>(instance), name, RT_BITMAP);
    if (dib.size() < 40) return nullptr;
    uint32_t headerSize = Dword(dib, 0);
    uint16_t bits = Word(dib, 14);
    uint32_t colors = Dword(dib, 32);
    // A colour count of 0 means a full palette: 8 bits give 256 entries.
    if (!colors && bits <= 8) colors = 1u << bits;
    if (Dword(dib, 16) == BI_BITFIELDS) colors = 3;
    // The last field is where the pixels start: 14 + 40 + 256 * 4 = 1078 for an 8-bit bitmap with
    // a 40-byte header.
    BITMAPFILEHEADER header{0x4D42, static_cast<DWORD>(14 + dib.size()), 0, 0, 14 + headerSize + colors * 4};
    bytes = QByteArray(reinterpret_cast<const char*>(&header), 14) + dib;
  }
  QImage picture = QImage::fromData(bytes);
  if (picture.isNull()) return nullptr;
  if (!(flags & LR_CREATEDIBSECTION)) return GdiCreateBitmapFromImage(picture);
  BITMAPINFO info{};
  // The negative height makes the rows run top-down, the same order as QImage's scan lines.
  info.bmiHeader = {sizeof(BITMAPINFOHEADER), picture.width(), -picture.height(), 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bitsOut = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bitsOut, nullptr, 0);
  if (!dib) return nullptr;
  QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < rgb.height(); ++y)
    std::memcpy(static_cast<uchar*>(bitsOut) + static_cast<size_t>(y) * rgb.width() * 4, rgb.constScanLine(y),
                static_cast<size_t>(rgb.width()) * 4);
  return dib;
}
}  // namespace

// The caller gets its own reference, so the picture stays alive while it is drawn even if another
// thread destroys the handle. Null and unknown handles give nullptr.
std::shared_ptr<IconObject> FindIcon(HICON icon) {
  IconTable& t = T();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(icon));
  return it == t.icons.end() ? nullptr : it->second;
}

extern "C" {
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (type == IMAGE_BITMAP) return LoadBitmapImage(instance, name, flags);
  if (type != IMAGE_ICON && type != IMAGE_CURSOR) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool cursor = type == IMAGE_CURSOR;
  int wantX = cx ? cx : ((flags & LR_DEFAULTSIZE) || cursor ? 32 : 32);
  // A missing height follows the width: 48 by 0 looks for 48 by 48, and 0 by 0 for 32 by 32.
  int wantY = cy ? cy : wantX;
  if (!instance && IS_INTRESOURCE(name) && !(flags & LR_LOADFROMFILE)) {
    int id = static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
    // Standard pictures are returned at 32 by 32 whatever size was asked for. Other ids go on to
    // the resource lookup.
    if (id >= 32512 && id <= 32650) return LoadStandard(id, cursor);
  }
  std::shared_ptr<IconObject> icon;
  if (flags & LR_LOADFROMFILE) {
    icon = FromIconFile(FileBytes(name), wantX, wantY);
  } else {
    HMODULE module = reinterpret_cast<HMODULE>(instance);
    icon = FromGroup(module, name, cursor, wantX, wantY);
    // Falls back to a resource that holds a whole .ico or .cur file under the single-image type.
    if (!icon) icon = FromIconFile(ResourceBytes(module, name, cursor ? RT_CURSOR : RT_ICON), wantX, wantY);
  }
  if (!icon) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  // Scales only when both sizes were given; otherwise the chosen image keeps its own size.
  if (cx && cy && icon->image.size() != QSize(cx, cy))
    icon->image = icon->image.scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  icon->shared = (flags & LR_SHARED) != 0;
  return AddIcon(std::move(icon));
}

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, 0));
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 32, 32, LR_SHARED));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HCURSOR>(LoadImageW(instance, name, IMAGE_CURSOR, 0, 0, LR_SHARED));
}

// Shared icons report success but stay in the table. An erased icon lives on until the last
// reference from FindIcon is dropped.
BOOL DestroyIcon(HICON handle) {
  IconTable& t = T();
  std::lock_guard<std::mutex> guard(t.lock);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.icons.end()) return FALSE;
  if (!it->second->shared) t.icons.erase(it);  // shared icons stay for the life of the process
  return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) { return DestroyIcon(cursor); }

BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int cx, int cy, UINT, HBRUSH background, UINT flags) {
  auto icon = FindIcon(handle);
  if (!icon) return FALSE;
  SurfacePainter p;
  if (!GdiBeginDCPainter(dc, p)) return FALSE;
  // A zero width or height means the image's own.
  QSize size = QSize(cx ? cx : icon->image.width(), cy ? cy : icon->image.height());
  QRect target(QPoint(x, y), size);
  if (background) {
    // FillRect paints into the same DC on its own, so this painter ends first and is begun again
    // afterwards.
    p.end();
    RECT r{x, y, x + size.width(), y + size.height()};
    FillRect(dc, &r, background);
    if (!GdiBeginDCPainter(dc, p)) return FALSE;
  }
  // DI_NORMAL is the mask and image bits together, so this is true only when the mask alone is
  // wanted.
  if ((flags & DI_NORMAL) == DI_MASK) {
    // The mask alone: black where the icon is opaque, white elsewhere.
    QImage mask = icon->image.createAlphaMask().convertToFormat(QImage::Format_RGB32);
    mask.invertPixels();
    p.drawImage(target, mask);
  } else {
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, icon->image);
  }
  return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old;
  {
    IconTable& t = T();
    std::lock_guard<std::mutex> guard(t.lock);
    old = t.current;
    t.current = cursor;
  }
  // Called after the lock is released, since ScreenCursorChanged calls FindIcon, which takes it
  // again. Setting the same cursor again costs no screen update.
  if (old != cursor) ScreenCursorChanged(cursor);
  return old;
}

HCURSOR GetCursor() {
  IconTable& t = T();
  std::lock_guard<std::mutex> guard(t.lock);
  return t.current;
}
}
