// A GDI font: a LOGFONT and the Qt font it resolves to.
#pragma once

#include <Gdi/WinGdi.h>

#include <QFont>

#include <mutex>

#include "GdiObject.h"

class FontObject : public GdiObject {
 public:
  explicit FontObject(const LOGFONTW& font) : GdiObject(OBJ_FONT), logFont(font) {}
  int Describe(int size, void* buffer) const override;
  // Starts Qt when needed; the font is resolved once.
  const QFont& Font();
  LOGFONTW logFont;

 private:
  std::once_flag resolved_;
  void Resolve();
  QFont font_;
};

// The free family that stands for a Windows face name.
QString ResolveFamily(const QString& face);
