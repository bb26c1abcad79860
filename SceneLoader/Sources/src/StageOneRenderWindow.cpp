/*
 * Yields one window once after each Start, then null; MoveNext ends the walk, and Start fails
 * without a window.
 */
#include <Stage/StageOneRenderWindow.h>

namespace Stage {

bool StageOneRenderWindow::Start()
{
  started = window != nullptr;
  given = false;
  return started;
}

Ogre::RenderWindow* StageOneRenderWindow::GetCurrent()
{
  if (!started || given)
    return nullptr;
  given = true;
  return window;
}

bool StageOneRenderWindow::MoveNext()
{
  return false;
}

}  // namespace Stage
