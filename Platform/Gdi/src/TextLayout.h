// DrawText's layout: prefixes, tabs, line breaks, word wrapping, ellipses and alignment.
#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QVector>

struct TextLine {
  QString text;
  int width = 0;
  int mnemonic = -1;  // index of the underlined character, or -1
};

struct TextLayout {
  QVector<TextLine> lines;
  int lineHeight = 0;
  int width = 0;   // widest line
};

// Lays text out in rect with the DT_* format flags.
TextLayout LayOutText(const QString& text, const QFont& font, const QRect& rect, unsigned format);
