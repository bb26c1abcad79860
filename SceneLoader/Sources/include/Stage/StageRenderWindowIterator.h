// Iterates the render windows that a scene load may touch.
#pragma once

namespace Ogre {
class RenderWindow;
}

namespace Stage {

class StageRenderWindowIterator {
public:
  virtual ~StageRenderWindowIterator() = default;
  // True when there is a current window.
  virtual bool Start() = 0;
  virtual Ogre::RenderWindow* GetCurrent() = 0;
  // True when it moved to another window.
  virtual bool MoveNext() = 0;
};

}  // namespace Stage
