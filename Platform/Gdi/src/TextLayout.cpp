/*
 * Turns a string into measured lines of text for the DT_* flags. Line breaks are normalised first,
 * then tabs become spaces, the text is cut into paragraphs, and DT_WORDBREAK cuts those into
 * pieces no wider than the rectangle where words allow. Each piece then loses its prefixes and
 * trailing spaces, may be shortened with an ellipsis, and is measured last, so that a line's width
 * belongs to the text it finally holds.
 */
#include "TextLayout.h"

#include <Gdi/WinGdi.h>

#include <QFontMetrics>

namespace {
// Removes '&' prefixes; '&&' is a literal '&'. Returns the mnemonic index.
QString StripPrefixes(const QString& text, int* mnemonic) {
  QString out;
  *mnemonic = -1;
  for (int i = 0; i < text.size(); ++i) {
    // A lone '&' at the very end has no character to mark, so it fails this test and is dropped
    // below.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
      ++i;
      // The size of out before the append is the marked character's index in the stripped text:
      // "a&bc" gives "abc" and 1. Later marks are stripped but don't move the index.
      if (text[i] != QLatin1Char('&') && *mnemonic < 0) *mnemonic = out.size();
    } else if (text[i] == QLatin1Char('&')) {
      continue;
    }
    out += text[i];
  }
  return out;
}

QString ExpandTabs(const QString& text, const QFontMetrics& m) {
  if (!text.contains(QLatin1Char('\t'))) return text;
  int tab = 8 * m.averageCharWidth();
  QString out;
  for (QChar c : text) {
    if (c != QLatin1Char('\t')) {
      out += c;
      continue;
    }
    int width = m.horizontalAdvance(out);
    // Moves to the next stop even from a stop: with tab 40, width 85 gives 120 and width 80 also
    // gives 120. A zero tab makes next equal width, so no space is added.
    int next = tab > 0 ? (width / tab + 1) * tab : width;
    while (m.horizontalAdvance(out) < next) out += QLatin1Char(' ');
  }
  return out;
}

// Splits one paragraph into lines no wider than width, breaking after spaces; a long word stays whole.
QStringList Wrap(const QString& paragraph, const QFontMetrics& m, int width) {
  QStringList lines;
  QString line;
  int i = 0;
  while (i < paragraph.size()) {
    int end = i;
    while (end < paragraph.size() && paragraph[end] != QLatin1Char(' ')) ++end;
    while (end < paragraph.size() && paragraph[end] == QLatin1Char(' ')) ++end;
    QString word = paragraph.mid(i, end - i);
    QString candidate = line + word;
    // Trimming keeps the space after the last word from forcing a break. The isEmpty test lets an
    // overlong first word through instead of emitting an empty line before it.
    if (!line.isEmpty() && m.horizontalAdvance(candidate.trimmed()) > width) {
      lines << line;
      line = word;
    } else {
      line = candidate;
    }
    i = end;
  }
  // Also runs for an empty paragraph, which so still yields one blank line.
  lines << line;
  return lines;
}
}  // namespace

TextLayout LayOutText(const QString& source, const QFont& font, const QRect& rect, unsigned format) {
  QFontMetrics m(font);
  TextLayout layout;
  layout.lineHeight = m.ascent() + m.descent() + ((format & DT_EXTERNALLEADING) ? std::max(0, m.leading()) : 0);
  QString text = source;
  if (format & DT_SINGLELINE) {
    // The pair goes first; otherwise "\r\n" would turn into two spaces.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  } else {
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  }
  if (format & DT_EXPANDTABS) text = ExpandTabs(text, m);
  QStringList paragraphs = (format & DT_SINGLELINE) ? QStringList{text} : text.split(QLatin1Char('\n'));
  for (const QString& paragraph : paragraphs) {
    QStringList pieces = ((format & DT_WORDBREAK) && !(format & DT_SINGLELINE))
                             ? Wrap(paragraph, m, rect.width())
                             : QStringList{paragraph};
    for (QString piece : pieces) {
      TextLine line;
      if (format & DT_WORDBREAK) piece = piece.trimmed().isEmpty() ? QString() : piece;
      line.text = (format & DT_NOPREFIX) ? piece : StripPrefixes(piece, &line.mnemonic);
      if (format & DT_WORDBREAK) {
        while (line.text.endsWith(QLatin1Char(' '))) line.text.chop(1);
      }
      if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
        if (m.horizontalAdvance(line.text) > rect.width()) {
          line.text = m.elidedText(line.text, (format & DT_PATH_ELLIPSIS) ? Qt::ElideMiddle : Qt::ElideRight,
                                   rect.width());
          // The elided text may no longer hold the marked character at that index.
          line.mnemonic = -1;
        }
      }
      // The '&' is already gone from the text; only the underline is suppressed.
      if (format & DT_HIDEPREFIX) line.mnemonic = -1;
      line.width = m.horizontalAdvance(line.text);
      layout.width = std::max(layout.width, line.width);
      layout.lines << line;
    }
  }
  return layout;
}
