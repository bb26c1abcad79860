// A button showing one image per state: slot 0 normal, 1 disabled, 2 hot, 3 pressed.
#pragma once

#include <SkinControls/CButtonBase.h>
#include <SkinControls/CImageSupport.h>

class CImageButton : public CButtonBase, public CImageSupport<CImageButton> {
 public:
  enum { kNormal = 0, kDisabled = 1, kHot = 2, kPressed = 3 };
  // Loads each nonzero ID into its slot; TRUE when at least one slot was set.
  BOOL SetImages(UINT normal, UINT hot, UINT pressed, UINT disabled);
  void Paint(Gdiplus::Graphics& g, BOOL enabled, BOOL hot, BOOL pressed) override;
  BOOL HasHotLook() override { return GetImage(kHot) != nullptr; }
  BOOL HasPressedLook() override { return GetImage(kPressed) != nullptr; }
  BOOL HasDisabledLook() override { return GetImage(kDisabled) != nullptr; }
};

// The main window's image buttons.
class CBitmapButtonEx : public CImageButton {};
