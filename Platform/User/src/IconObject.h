// Icons and cursors: a picture with alpha and a hot spot; shared ones (standard or LR_SHARED) live forever.
#pragma once

#include <User/WinUser.h>

#include <QImage>
#include <QPoint>

#include <memory>

struct IconObject {
  QImage image;  // ARGB32
  QPoint hotspot;
  bool cursor = false;
  bool shared = false;
  int standard = 0;  // IDC_* / IDI_* number, 0 for pictures from resources or files
};

std::shared_ptr<IconObject> FindIcon(HICON icon);
