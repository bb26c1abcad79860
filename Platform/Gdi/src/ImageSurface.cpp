/*
 * Wraps a QImage, either its own or one laid over the caller's memory, so that y counts from the
 * top whichever way the rows are stored. For bottom-up storage Row flips the index, Picture
 * mirrors the image and BeginPaint flips the painter. Snapshots, painting and Adopt take the
 * recursive paintLock_; Row and Picture do not.
 */
#include <Gdi/ImageSurface.h>

#include <QPainter>

#include <algorithm>
#include <cstring>

ImageSurface::ImageSurface(QImage image) : image_(std::move(image)) {}

// QImage uses the given memory without copying it, so the bits must stay valid as long as this
// image refers to them.
ImageSurface::ImageSurface(void* bits, int width, int height, int stride, QImage::Format format, bool bottomUp)
    : image_(static_cast<uchar*>(bits), width, height, stride, format), bottomUp_(bottomUp), borrowed_(true) {}

uchar* ImageSurface::Row(int y) {
  return image_.scanLine(bottomUp_ ? image_.height() - 1 - y : y);
}

const uchar* ImageSurface::Row(int y) const {
  return image_.constScanLine(bottomUp_ ? image_.height() - 1 - y : y);
}

QImage ImageSurface::Picture() const {
  // A view on the same bytes that shares no reference with image_, so painting never detaches it.
  if (!bottomUp_)
    return QImage(image_.constBits(), image_.width(), image_.height(), image_.bytesPerLine(), image_.format());
  return image_.mirrored(false, true);
}

QImage ImageSurface::Picture(const QRect& part) const {
  QRect r = part.intersected(image_.rect());
  if (r.isEmpty()) return QImage();
  if (!bottomUp_) return image_.copy(r);
  // Converts the rectangle to stored rows: in an image 100 high, y 10 with height 20 starts at
  // stored row 70.
  QRect stored(r.x(), image_.height() - r.y() - r.height(), r.width(), r.height());
  return image_.copy(stored).mirrored(false, true);
}

QImage ImageSurface::Snapshot() {
  std::lock_guard<std::recursive_mutex> guard(paintLock_);
  return Picture().copy();
}

void ImageSurface::SnapshotInto(QImage& target) {
  std::lock_guard<std::recursive_mutex> guard(paintLock_);
  // The target's buffer is reused only when size and format match and no other QImage shares it;
  // otherwise it is replaced.
  if (bottomUp_ || target.isNull() || target.size() != image_.size() || target.format() != image_.format() ||
      !target.isDetached()) {
    target = Picture().copy();
    return;
  }
  const int rowBytes = std::min<int>(target.bytesPerLine(), image_.bytesPerLine());
  for (int y = 0; y < image_.height(); ++y) std::memcpy(target.scanLine(y), image_.constScanLine(y), rowBytes);
}

bool ImageSurface::BeginPaint(SurfacePainter& painter) {
  // The painter carries the lock, so it outlasts this call; a failed begin lets it go at once.
  painter.lock = std::unique_lock<std::recursive_mutex>(paintLock_);
  if (image_.isNull() || !painter.begin(&image_)) {
    painter.lock = std::unique_lock<std::recursive_mutex>();
    return false;
  }
  if (bottomUp_) {
    // Together the two steps map y to height - y, so drawing at the top lands in the last stored
    // rows.
    painter.translate(0, image_.height());
    painter.scale(1, -1);
  }
  return true;
}

void ImageSurface::Adopt(QImage image) {
  std::lock_guard<std::recursive_mutex> guard(paintLock_);
  image_ = std::move(image);
  bottomUp_ = false;
  borrowed_ = false;
}
