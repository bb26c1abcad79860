/*
 * Draws and measures text with the font and colours of a device context. Text() converts the
 * string, DcFont() finds the font and DrawRun() paints each piece; DrawTextW first has LayOutText
 * split the text into lines. The cell height is ascent plus descent in both painting and
 * measuring, so the extents reported match the backgrounds filled.
 */
#include <Gdi/WinGdi.h>

#include <QFontMetrics>

#include <cwchar>

#include "DcPainter.h"
#include "FontObject.h"
#include "GdiColor.h"
#include "TextLayout.h"

namespace {
QString Text(LPCWSTR text, int count) {
  if (!text) return QString();
  // A negative count means that the text is zero-terminated.
  if (count < 0) count = static_cast<int>(std::wcslen(text));
  return QString::fromWCharArray(text, count);
}

std::shared_ptr<FontObject> DcFont(DcObject& dc) {
  auto font = GdiObjects::FindAs<FontObject>(dc.state.font, OBJ_FONT);
  // If the DC's handle no longer leads to a font, the stock system font stands in, so callers can
  // use the result without a null test.
  return font ? font : GdiObjects::FindAs<FontObject>(StockObject(SYSTEM_FONT), OBJ_FONT);
}

// Draws one run at (x, y), the top-left of its cell, in the DC's colours and background mode.
void DrawRun(QPainter& p, DcObject& dc, const QFont& font, int x, int y, const QString& text, int mnemonic) {
  QFontMetrics m(font);
  if (dc.state.bkMode == OPAQUE)
    p.fillRect(QRect(x, y, m.horizontalAdvance(text), m.ascent() + m.descent()), ToQColor(dc.state.bk));
  p.setFont(font);
  p.setPen(ToQColor(dc.state.text));
  // Qt positions text by its baseline, so the ascent is added to the top of the cell.
  p.drawText(QPoint(x, y + m.ascent()), text);
  if (mnemonic >= 0 && mnemonic < text.size()) {
    // The underline starts after the text before the mnemonic: for index 2, past the advance of
    // the first two characters. A negative index means no underline.
    int left = x + m.horizontalAdvance(text.left(mnemonic));
    int right = left + m.horizontalAdvance(text.at(mnemonic));
    int baseline = y + m.ascent() + 1;
    p.fillRect(QRect(left, baseline, std::max(1, right - left), 1), ToQColor(dc.state.text));
  }
}
}  // namespace

extern "C" {
BOOL ExtTextOutW(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
  DcPainter d(handle);
  if (!d.Ok()) return FALSE;
  DcObject& dc = d.Dc();
  QPainter& p = d.Painter();
  QRect box = rect ? QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top) : QRect();
  if (rect && (options & ETO_OPAQUE)) p.fillRect(box, ToQColor(dc.state.bk));
  // Intersecting narrows the clip the painter already has instead of replacing it.
  if (rect && (options & ETO_CLIPPED)) p.setClipRect(box, Qt::IntersectClip);
  QString s = Text(text, static_cast<int>(count));
  // This test comes after the fill, so a call with ETO_OPAQUE and no text still paints the
  // rectangle.
  if (s.isEmpty()) return TRUE;
  const QFont& font = DcFont(dc)->Font();
  QFontMetrics m(font);
  int width = 0;
  if (dx) {
    for (UINT i = 0; i < count; ++i) width += dx[i];
  } else {
    width = m.horizontalAdvance(s);
  }
  UINT align = dc.state.textAlign;
  if (align & TA_UPDATECP) {
    // In this mode the x and y arguments are ignored in favour of the DC's current position.
    x = dc.state.position.x();
    y = dc.state.position.y();
  }
  // TA_CENTER contains the TA_RIGHT bit, so all its bits are compared, and before TA_RIGHT;
  // otherwise centred text would be treated as right-aligned.
  if ((align & TA_CENTER) == TA_CENTER) x -= width / 2;
  else if (align & TA_RIGHT) x -= width;
  // TA_BASELINE contains the TA_BOTTOM bit in the same way. With ascent 12 and descent 3, a y of
  // 100 becomes 88 for the baseline and 85 for the bottom.
  if ((align & TA_BASELINE) == TA_BASELINE) y -= m.ascent();
  else if (align & TA_BOTTOM) y -= m.ascent() + m.descent();
  if (dx) {
    int at = x;
    // With dx, each character is drawn alone at its own place: from x = 10, advances of 7 and 9
    // put the first two at 10 and 17.
    for (UINT i = 0; i < count; ++i) {
      DrawRun(p, dc, font, at, y, s.mid(static_cast<int>(i), 1), -1);
      at += dx[i];
    }
  } else {
    DrawRun(p, dc, font, x, y, s, -1);
  }
  if (align & TA_UPDATECP) dc.state.position.setX(((align & TA_CENTER) == TA_CENTER || !(align & TA_RIGHT)) ? x + width : x);
  return TRUE;
}

BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count) {
  // Refused here because ExtTextOutW would hand the negative value on to Text(), which would
  // measure the string instead.
  if (count < 0) return FALSE;
  return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<UINT>(count), nullptr);
}

int DrawTextW(HDC handle, LPCWSTR text, int count, LPRECT rect, UINT format) {
  if (!text || !rect) return 0;
  auto dcObject = FindDc(handle);
  if (!dcObject) return 0;
  const QFont& font = DcFont(*dcObject)->Font();
  QRect box(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
  TextLayout layout = LayOutText(Text(text, count), font, box, format);
  int height = layout.lineHeight * layout.lines.size();
  // Measuring returns before a painter is opened: nothing is drawn, and only the right and bottom
  // edges change.
  if (format & DT_CALCRECT) {
    int width = layout.width;
    if ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)) width = std::max(width, 0);
    rect->right = rect->left + width;
    rect->bottom = rect->top + height;
    return height;
  }
  int top = box.top();
  if (format & DT_SINGLELINE) {
    // Vertical alignment applies to single-line text only. A 16-pixel line in a box 30 high moves
    // down by 7.
    if (format & DT_VCENTER) top = box.top() + (box.height() - layout.lineHeight) / 2;
    else if (format & DT_BOTTOM) top = box.bottom() + 1 - layout.lineHeight;
  }
  DcPainter d(handle);
  if (!d.Ok()) return 0;
  QPainter& p = d.Painter();
  if (!(format & DT_NOCLIP)) p.setClipRect(box, Qt::IntersectClip);
  int y = top;
  for (const TextLine& line : layout.lines) {
    int x = box.left();
    // A line of 60 in a box of 100 starts 20 in. A wider line starts left of the box and is
    // clipped unless DT_NOCLIP is set.
    if (format & DT_CENTER) x = box.left() + (box.width() - line.width) / 2;
    else if (format & DT_RIGHT) x = box.right() + 1 - line.width;
    // An empty line draws nothing but still takes up its height.
    if (!line.text.isEmpty()) DrawRun(p, d.Dc(), font, x, y, line.text, line.mnemonic);
    y += layout.lineHeight;
  }
  // Counts from the top of the box to the end of the last line: an offset of 7 and one line of 16
  // give 23.
  return (top - box.top()) + height;
}

BOOL GetTextExtentPoint32W(HDC handle, LPCWSTR text, int count, LPSIZE size) {
  auto dc = FindDc(handle);
  // Null text is accepted with a count of 0 and gives width 0 with the normal cell height.
  if (!dc || !size || count < 0 || (!text && count > 0)) return FALSE;
  QFontMetrics m(DcFont(*dc)->Font());
  size->cx = m.horizontalAdvance(Text(text, count));
  size->cy = m.ascent() + m.descent();
  return TRUE;
}

BOOL GetTextMetricsW(HDC handle, LPTEXTMETRICW tm) {
  auto dc = FindDc(handle);
  if (!dc || !tm) return FALSE;
  auto fontObject = DcFont(*dc);
  const QFont& font = fontObject->Font();
  QFontMetrics m(font);
  *tm = TEXTMETRICW{};
  tm->tmAscent = m.ascent();
  tm->tmDescent = m.descent();
  tm->tmHeight = m.ascent() + m.descent();
  // The part of the cell beyond the em: a 17-pixel cell with a 15-pixel em gives 2.
  tm->tmInternalLeading = std::max(0, tm->tmHeight - font.pixelSize());
  tm->tmExternalLeading = std::max(0, m.leading());
  tm->tmAveCharWidth = m.averageCharWidth();
  tm->tmMaxCharWidth = m.maxWidth();
  tm->tmWeight = fontObject->logFont.lfWeight == FW_DONTCARE ? FW_NORMAL : fontObject->logFont.lfWeight;
  tm->tmDigitizedAspectX = 96;
  tm->tmDigitizedAspectY = 96;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = fontObject->logFont.lfItalic;
  tm->tmUnderlined = fontObject->logFont.lfUnderline;
  tm->tmStruckOut = fontObject->logFont.lfStrikeOut;
  // Low bit set means a variable-pitch font; TrueType outlines are flagged with 4.
  tm->tmPitchAndFamily = static_cast<BYTE>((fontObject->logFont.lfPitchAndFamily & 0xF0) | 0x04 |
                                           (QFontInfo(font).fixedPitch() ? 0 : 1));
  tm->tmCharSet = fontObject->logFont.lfCharSet;
  return TRUE;
}

int GetTextFaceW(HDC handle, int count, LPWSTR face) {
  auto dc = FindDc(handle);
  if (!dc) return 0;
  // This is the face the program asked for, not the family that ResolveFamily put in its place.
  const WCHAR* name = DcFont(*dc)->logFont.lfFaceName;
  int length = static_cast<int>(std::wcslen(name));
  // The size query includes the terminator and the copy's result does not: "Arial" gives 6 here
  // and 5 below.
  if (!face) return length + 1;
  if (count <= 0) return 0;
  // One place is kept for the terminator, so a count of 4 stores "Ari".
  int n = std::min(length, count - 1);
  std::wmemcpy(face, name, n);
  face[n] = 0;
  return n;
}
}
