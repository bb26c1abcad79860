/*
 * Keeps the one shared input state and finds which keys, buttons, axes and hats changed between
 * two polls. Each search walks the inputs of one device part in index order and hands the previous
 * and current value to Matches or MatchesPov, so the checker subclass alone decides what counts as
 * a hit. The GetFirst methods stop at the first hit, while the Collect methods append each hit to
 * a bounded list. A part without a device yields no hits. The previous values must be saved before
 * the device is polled again, or no change can be seen.
 */
#include <Stage/InputSystem.h>

#include <cstdlib>

namespace Stage {
namespace InputSystem {

namespace {

// An absolute joystick axis value counts as pressed above this magnitude.
const int kAxisThreshold = 6000;

// Stands in for an axis that doesn't exist, so the lookups can return a reference and treat the
// axis as at rest.
const Axis kZeroAxis;

// Constant-initialised to null before any constructor runs, so code that asks for the state during
// static initialisation can create it early and stateLifetime then keeps that one.
InputSystemState* state = nullptr;

// Built during static initialisation and freed at exit.
struct StateLifetime {
  StateLifetime() { ConstructInputSystemState(); }
  ~StateLifetime() { DestroyInputSystemState(); }
} stateLifetime;

// The comparison is strict and ignores direction: 6000 is still at rest, while 6001 and -6001 are
// pressed.
bool AxisPressed(const Axis& axis)
{
  return std::abs(axis.absolute) > kAxisThreshold;
}

// Zero counts as positive, so a direction is never 0 for an axis.
int Sign(int value)
{
  return value < 0 ? -1 : 1;
}

// The saved state may have fewer axes than the device reports now; an axis without a saved value
// counts as having been at rest.
const Axis& PreviousJoystickAxis(const JoystickPart& joystick, size_t index)
{
  return index < joystick.previous.axes.size() ? joystick.previous.axes[index] : kZeroAxis;
}

}  // namespace

const Axis& MouseState::GetAxis(int index) const
{
  switch (index) {
  case 0: return X;
  case 1: return Y;
  case 2: return Z;
  default: return kZeroAxis;
  }
}

// Resets the values but keeps the number of axes, so indices stay valid afterwards.
void JoystickState::Clear()
{
  buttons = 0;
  for (Axis& axis : axes) {
    axis.absolute = 0;
    axis.relative = 0;
    axis.absoluteOnly = true;
  }
}

void InputComponentList::Add(int type, int index, int direction)
{
  // The list holds at most 15 entries and drops further ones silently, so what is collected first
  // wins.
  if (count >= 15)
    return;
  entries[static_cast<size_t>(count)] = InputComponent{type, index, direction, 0};
  ++count;
}

// Does nothing when the state exists, which makes repeated calls harmless.
void ConstructInputSystemState()
{
  if (!state)
    state = new InputSystemState();
}

void DestroyInputSystemState()
{
  delete state;
  // Clearing the pointer makes a second call harmless and lets a later request build a new state.
  state = nullptr;
}

InputSystemState& GetInputSystemState()
{
  ConstructInputSystemState();
  return *state;
}

// Returns the lowest matching key code, or 0 for none; the button searches use -1 instead, because
// 0 is a valid button there.
int MatchingDeviceChecker::GetFirstKey(const KeyboardPart& keyboard) const
{
  if (!keyboard.device)
    return 0;
  for (int key = 0; key < 256; ++key) {
    if (Matches(keyboard.PreviousKeys()[static_cast<size_t>(key)] != 0, keyboard.CurrentKeys()[static_cast<size_t>(key)] != 0))
      return key;
  }
  return 0;
}

int MatchingDeviceChecker::GetFirstMouseButton(const MousePart& mouse) const
{
  if (!mouse.device)
    return -1;
  for (int button = 0; button < 8; ++button) {
    // Buttons are a bit mask: a mask of 4 has only bit 2 set, so button 2 passes 1 and the others
    // pass 0.
    if (Matches((mouse.previous.buttons >> button) & 1, (mouse.device->state.buttons >> button) & 1))
      return button;
  }
  return -1;
}

// index and direction are written only on a match. A mouse axis is active while its relative
// movement is non-zero, whatever its position.
bool MatchingDeviceChecker::GetFirstMouseAxis(const MousePart& mouse, int& index, int& direction) const
{
  if (!mouse.device)
    return false;
  for (int axis = 0; axis < 3; ++axis) {
    const Axis& current = mouse.device->state.GetAxis(axis);
    if (Matches(mouse.previous.GetAxis(axis).relative != 0, current.relative != 0)) {
      index = axis;
      direction = Sign(current.relative);
      return true;
    }
  }
  return false;
}

int MatchingDeviceChecker::GetFirstJoystickButton(const JoystickPart& joystick) const
{
  if (!joystick.device)
    return -1;
  for (int button = 0; button < 16; ++button) {
    if (Matches((joystick.previous.buttons >> button) & 1, (joystick.device->state.buttons >> button) & 1))
      return button;
  }
  return -1;
}

// Unlike the mouse, a joystick axis is judged by its absolute deflection against the threshold,
// and the direction is the sign of the current value.
bool MatchingDeviceChecker::GetFirstJoystickAxis(const JoystickPart& joystick, int& index, int& direction) const
{
  if (!joystick.device)
    return false;
  const std::vector<Axis>& axes = joystick.device->state.axes;
  for (size_t axis = 0; axis < axes.size(); ++axis) {
    if (Matches(AxisPressed(PreviousJoystickAxis(joystick, axis)), AxisPressed(axes[axis]))) {
      index = static_cast<int>(axis);
      direction = Sign(axes[axis].absolute);
      return true;
    }
  }
  return false;
}

bool MatchingDeviceChecker::GetFirstJoystickPov(const JoystickPart& joystick, int& index, int& direction) const
{
  if (!joystick.device)
    return false;
  for (size_t pov = 0; pov < 4; ++pov) {
    int current = joystick.device->state.povs[pov];
    // A hat holds a direction value rather than a pressed bit, hence the separate comparison. That
    // value is also what the caller gets as direction.
    if (MatchesPov(joystick.previous.povs[pov], current)) {
      index = static_cast<int>(pov);
      direction = current;
      return true;
    }
  }
  return false;
}

// Same test as GetFirstKey, but without stopping. Keys and buttons have no direction and are
// stored with 0.
void MatchingDeviceChecker::CollectKeys(InputComponentList& list, const KeyboardPart& keyboard) const
{
  if (!keyboard.device)
    return;
  for (int key = 0; key < 256; ++key) {
    if (Matches(keyboard.PreviousKeys()[static_cast<size_t>(key)] != 0, keyboard.CurrentKeys()[static_cast<size_t>(key)] != 0))
      list.Add(COMPONENT_KEY, key, 0);
  }
}

void MatchingDeviceChecker::CollectMouseButtons(InputComponentList& list, const MousePart& mouse) const
{
  if (!mouse.device)
    return;
  for (int button = 0; button < 8; ++button) {
    if (Matches((mouse.previous.buttons >> button) & 1, (mouse.device->state.buttons >> button) & 1))
      list.Add(COMPONENT_MOUSE_BUTTON, button, 0);
  }
}

void MatchingDeviceChecker::CollectMouseAxes(InputComponentList& list, const MousePart& mouse) const
{
  if (!mouse.device)
    return;
  for (int axis = 0; axis < 3; ++axis) {
    const Axis& current = mouse.device->state.GetAxis(axis);
    if (Matches(mouse.previous.GetAxis(axis).relative != 0, current.relative != 0))
      list.Add(COMPONENT_MOUSE_AXIS, axis, Sign(current.relative));
  }
}

void MatchingDeviceChecker::CollectJoystickButtons(InputComponentList& list, const JoystickPart& joystick) const
{
  if (!joystick.device)
    return;
  for (int button = 0; button < 16; ++button) {
    if (Matches((joystick.previous.buttons >> button) & 1, (joystick.device->state.buttons >> button) & 1))
      list.Add(COMPONENT_JOYSTICK_BUTTON, button, 0);
  }
}

void MatchingDeviceChecker::CollectJoystickAxes(InputComponentList& list, const JoystickPart& joystick) const
{
  if (!joystick.device)
    return;
  const std::vector<Axis>& axes = joystick.device->state.axes;
  for (size_t axis = 0; axis < axes.size(); ++axis) {
    if (Matches(AxisPressed(PreviousJoystickAxis(joystick, axis)), AxisPressed(axes[axis])))
      list.Add(COMPONENT_JOYSTICK_AXIS, static_cast<int>(axis), Sign(axes[axis].absolute));
  }
}

void MatchingDeviceChecker::CollectJoystickPovs(InputComponentList& list, const JoystickPart& joystick) const
{
  if (!joystick.device)
    return;
  for (size_t pov = 0; pov < 4; ++pov) {
    int current = joystick.device->state.povs[pov];
    if (MatchesPov(joystick.previous.povs[pov], current))
      list.Add(COMPONENT_JOYSTICK_POV, static_cast<int>(pov), current);
  }
}

const DeviceChecker& GetPressedDeviceChecker()
{
  // Built on first use and then shared by all callers, who must not delete it.
  static const PressedDeviceChecker checker;
  return checker;
}

const DeviceChecker& GetPressingDeviceChecker()
{
  static const PressingDeviceChecker checker;
  return checker;
}

const DeviceChecker& GetReleasedDeviceChecker()
{
  static const ReleasedDeviceChecker checker;
  return checker;
}

}  // namespace InputSystem
}  // namespace Stage
