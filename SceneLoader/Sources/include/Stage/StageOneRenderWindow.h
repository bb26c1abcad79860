// Iterates one render window (or none).
#pragma once

#include <Stage/StageRenderWindowIterator.h>

namespace Stage {

// Presents a single window pointer, which may be null, through the iterator interface, so code
// written for several windows can also serve one.
class StageOneRenderWindow : public StageRenderWindowIterator {
public:
  explicit StageOneRenderWindow(Ogre::RenderWindow* window) : window(window) {}

  bool Start() override;
  Ogre::RenderWindow* GetCurrent() override;
  bool MoveNext() override;

private:
  Ogre::RenderWindow* window;
  bool started = false;
  bool given = false;
};

}  // namespace Stage
