// Pixels of a GDI bitmap or a GDI+ image: a QImage over owned or borrowed memory.
// Bottom-up DIB memory keeps its row order; the surface maps logical rows onto it.
#pragma once

#include <QImage>
#include <QPainter>

#include <mutex>

// A painter on a surface; it holds the surface's paint lock until it is destroyed, so that threads
// drawing on one surface take turns (Qt allows one painter per image at a time).
class SurfacePainter : public QPainter {
 public:
  SurfacePainter() = default;
  ~SurfacePainter() {
    if (isActive()) end();
  }
  std::unique_lock<std::recursive_mutex> lock;
};

class ImageSurface {
 public:
  ImageSurface() = default;
  // Owned top-down pixels.
  explicit ImageSurface(QImage image);
  // Borrowed memory; bottomUp means memory row 0 is the picture's last row.
  ImageSurface(void* bits, int width, int height, int stride, QImage::Format format, bool bottomUp);

  bool IsNull() const { return image_.isNull(); }
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }
  bool BottomUp() const { return bottomUp_; }
  bool Borrowed() const { return borrowed_; }
  QImage::Format Format() const { return image_.format(); }
  // Memory as stored (rows in memory order).
  QImage& Memory() { return image_; }
  const QImage& Memory() const { return image_; }
  // Start of logical row y.
  uchar* Row(int y);
  const uchar* Row(int y) const;

  // The picture top-down: a view valid until the surface changes (a copy when stored bottom-up), or a copy
  // of a part.
  QImage Picture() const;
  QImage Picture(const QRect& part) const;
  // A copy of the whole picture taken under the paint lock, safe while other threads draw.
  QImage Snapshot();
  // The same copy into `target`, whose own bytes are reused when it has the picture's size and format and
  // shares them with no other image (a window shown again and again makes no new picture each time).
  void SnapshotInto(QImage& target);
  // Opens a painter on the surface with logical coordinates (row 0 at the top).
  bool BeginPaint(SurfacePainter& painter);
  // Replaces the pixels with an owned top-down picture.
  void Adopt(QImage image);

 private:
  QImage image_;
  bool bottomUp_ = false;
  bool borrowed_ = false;
  std::recursive_mutex paintLock_;
};
