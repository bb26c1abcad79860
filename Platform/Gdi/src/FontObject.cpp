/*
 * Turns a LOGFONTW into a QFont on first use and hands the stored description back. Font() runs
 * Resolve() once, which starts the Qt GUI thread, maps the face name through ResolveFamily and
 * then sets style, weight and size. The size steps come last because they measure the font as it
 * has been built up to that point.
 */
#include "FontObject.h"

#include <Gdi/QtGuiThread.h>

#include <QFontMetricsF>

#include <cmath>
#include <cstring>

QString ResolveFamily(const QString& face) {
  static const char* sans[] = {"", "arial", "ms shell dlg", "ms shell dlg 2", "ms sans serif",
                               "microsoft sans serif", "tahoma", "segoe ui", "verdana", "helvetica", "system"};
  QString f = face.trimmed().toLower();
  for (const char* s : sans)
    if (f == QLatin1String(s)) return QStringLiteral("Liberation Sans");
  if (f == QLatin1String("times new roman") || f == QLatin1String("times")) return QStringLiteral("Liberation Serif");
  if (f == QLatin1String("courier new") || f == QLatin1String("courier") || f == QLatin1String("fixedsys"))
    return QStringLiteral("Liberation Mono");
  if (f == QLatin1String("arial narrow")) return QStringLiteral("Liberation Sans Narrow");
  // An unlisted face goes back exactly as given, untrimmed and in its own case, and is left to
  // Qt's font matching.
  return face;
}

int FontObject::Describe(int size, void* buffer) const {
  if (!buffer) return sizeof(LOGFONTW);
  // A buffer that is too small gets nothing; there is no partial copy.
  if (size < static_cast<int>(sizeof(LOGFONTW))) return 0;
  std::memcpy(buffer, &logFont, sizeof(LOGFONTW));
  return sizeof(LOGFONTW);
}

const QFont& FontObject::Font() {
  // Threads that arrive during the first call wait for it. Later changes to logFont do not reach
  // font_.
  std::call_once(resolved_, [this] { Resolve(); });
  return font_;
}

void FontObject::Resolve() {
  QtGuiThread::Ensure();
  // The bounded length keeps the read inside the array when the name fills it without a
  // terminator.
  QString face = QString::fromWCharArray(logFont.lfFaceName, static_cast<int>(wcsnlen(logFont.lfFaceName, LF_FACESIZE)));
  QString family = ResolveFamily(face);
  font_ = QFont(family);
  font_.setStyleStrategy(logFont.lfQuality == NONANTIALIASED_QUALITY ? QFont::NoAntialias : QFont::PreferDefault);
  font_.setHintingPreference(QFont::PreferFullHinting);
  if ((logFont.lfPitchAndFamily & 0xF0) == FF_ROMAN) font_.setStyleHint(QFont::Serif);
  else if ((logFont.lfPitchAndFamily & 0xF0) == FF_MODERN || (logFont.lfPitchAndFamily & 3) == FIXED_PITCH)
    font_.setStyleHint(QFont::Monospace);
  else font_.setStyleHint(QFont::SansSerif);
  LONG weight = logFont.lfWeight == FW_DONTCARE ? FW_NORMAL : logFont.lfWeight;
  font_.setWeight(static_cast<QFont::Weight>(std::clamp<int>(weight, 1, 1000)));
  font_.setItalic(logFont.lfItalic != 0);
  font_.setUnderline(logFont.lfUnderline != 0);
  font_.setStrikeOut(logFont.lfStrikeOut != 0);
  // Negative heights are the em height; positive ones the cell height (ascent + descent).
  LONG height = logFont.lfHeight == 0 ? -11 : logFont.lfHeight;
  if (height < 0) {
    font_.setPixelSize(static_cast<int>(-height));
  } else {
    // The cell height is measured at a trial size of 100 pixels and scaled. If ascent plus descent
    // is 115 there, a height of 16 gives 1600 / 115, rounded to a 14-pixel em.
    font_.setPixelSize(100);
    QFontMetricsF m(font_);
    double cell = m.ascent() + m.descent();
    int em = cell > 0 ? static_cast<int>(std::lround(height * 100.0 / cell)) : static_cast<int>(height);
    font_.setPixelSize(std::max(1, em));
  }
  if (logFont.lfWidth > 0) {
    QFontMetricsF m(font_);
    double average = m.averageCharWidth();
    // Stretch is a percentage of the natural width: lfWidth 8 against an average of 6.4 gives 125.
    if (average > 0) font_.setStretch(std::clamp(static_cast<int>(std::lround(logFont.lfWidth * 100.0 / average)), 1, 4000));
  }
}
