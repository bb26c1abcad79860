// State of a keyboard, a mouse and joysticks, and checkers that find what was pressed, is held or was released.
// The state exists for the whole run; nothing in the system attaches a device to it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Stage {
namespace InputSystem {

struct Axis {
  int absolute = 0;
  int relative = 0;
  bool absoluteOnly = false;
};

struct MouseState {
  int width = 50;
  int height = 50;
  Axis X;
  Axis Y;
  Axis Z;
  int buttons = 0;  // bit i = button i

  // X, Y, Z for 0, 1, 2; a shared zero axis otherwise.
  const Axis& GetAxis(int index) const;
};

struct JoystickState {
  JoystickState() { Clear(); }
  // Buttons 0; every axis 0 and absolute-only.
  void Clear();

  std::vector<Axis> axes;
  int buttons = 0;  // bit i = button i
  std::array<int, 4> povs{};  // 0 = centred
  std::array<std::array<int, 2>, 4> sliders{};
};

// Devices own their current state.
struct KeyboardDevice {};
struct MouseDevice {
  MouseState state;
};
struct JoystickDevice {
  JoystickState state;
};

struct KeyboardPart {
  KeyboardDevice* device = nullptr;
  bool flag = false;
  std::array<std::array<uint8_t, 256>, 2> keys{};  // non-zero = key down
  int current = 0;
  int previous = 1;

  const std::array<uint8_t, 256>& CurrentKeys() const { return keys[static_cast<std::size_t>(current)]; }
  const std::array<uint8_t, 256>& PreviousKeys() const { return keys[static_cast<std::size_t>(previous)]; }
};

struct MousePart {
  MouseDevice* device = nullptr;
  MouseState previous;
};

struct JoystickPart {
  JoystickDevice* device = nullptr;
  JoystickState previous;
};

enum ComponentType {
  COMPONENT_KEY = 1,
  COMPONENT_MOUSE_BUTTON = 2,
  COMPONENT_MOUSE_AXIS = 3,
  COMPONENT_JOYSTICK_BUTTON = 4,
  COMPONENT_JOYSTICK_AXIS = 5,
  COMPONENT_JOYSTICK_POV = 6
};

struct InputComponent {
  int type = 0;
  int index = 0;
  int direction = 0;
  int reserved = 0;
};

struct InputComponentList {
  // Adds while fewer than 15 entries are held; further matches are dropped.
  void Add(int type, int index, int direction);

  std::array<InputComponent, 16> entries{};
  int count = 0;
};

struct InputSystemState {
  KeyboardPart keyboard;
  MousePart mouse;
  std::array<JoystickPart, 4> joysticks;
  JoystickState extraJoystick;
};

void ConstructInputSystemState();
void DestroyInputSystemState();
InputSystemState& GetInputSystemState();

class DeviceChecker {
public:
  virtual ~DeviceChecker() = default;
  virtual int GetFirstKey(const KeyboardPart& keyboard) const = 0;
  virtual int GetFirstMouseButton(const MousePart& mouse) const = 0;
  virtual bool GetFirstMouseAxis(const MousePart& mouse, int& index, int& direction) const = 0;
  virtual int GetFirstJoystickButton(const JoystickPart& joystick) const = 0;
  virtual bool GetFirstJoystickAxis(const JoystickPart& joystick, int& index, int& direction) const = 0;
  virtual bool GetFirstJoystickPov(const JoystickPart& joystick, int& index, int& direction) const = 0;
  virtual void CollectKeys(InputComponentList& list, const KeyboardPart& keyboard) const = 0;
  virtual void CollectMouseButtons(InputComponentList& list, const MousePart& mouse) const = 0;
  virtual void CollectMouseAxes(InputComponentList& list, const MousePart& mouse) const = 0;
  virtual void CollectJoystickButtons(InputComponentList& list, const JoystickPart& joystick) const = 0;
  virtual void CollectJoystickAxes(InputComponentList& list, const JoystickPart& joystick) const = 0;
  virtual void CollectJoystickPovs(InputComponentList& list, const JoystickPart& joystick) const = 0;
};

// A checker defined by what counts as a match for each kind of component.
class MatchingDeviceChecker : public DeviceChecker {
public:
  int GetFirstKey(const KeyboardPart& keyboard) const override;
  int GetFirstMouseButton(const MousePart& mouse) const override;
  bool GetFirstMouseAxis(const MousePart& mouse, int& index, int& direction) const override;
  int GetFirstJoystickButton(const JoystickPart& joystick) const override;
  bool GetFirstJoystickAxis(const JoystickPart& joystick, int& index, int& direction) const override;
  bool GetFirstJoystickPov(const JoystickPart& joystick, int& index, int& direction) const override;
  void CollectKeys(InputComponentList& list, const KeyboardPart& keyboard) const override;
  void CollectMouseButtons(InputComponentList& list, const MousePart& mouse) const override;
  void CollectMouseAxes(InputComponentList& list, const MousePart& mouse) const override;
  void CollectJoystickButtons(InputComponentList& list, const JoystickPart& joystick) const override;
  void CollectJoystickAxes(InputComponentList& list, const JoystickPart& joystick) const override;
  void CollectJoystickPovs(InputComponentList& list, const JoystickPart& joystick) const override;

protected:
  // Down/set/moved flags of the previous and the current state.
  virtual bool Matches(bool previous, bool current) const = 0;
  // POV directions of the previous and the current state.
  virtual bool MatchesPov(int previous, int current) const = 0;
};

class PressedDeviceChecker : public MatchingDeviceChecker {
protected:
  bool Matches(bool previous, bool current) const override { return !previous && current; }
  bool MatchesPov(int previous, int current) const override { return current != 0 && previous != current; }
};

class PressingDeviceChecker : public MatchingDeviceChecker {
protected:
  bool Matches(bool, bool current) const override { return current; }
  bool MatchesPov(int, int current) const override { return current != 0; }
};

class ReleasedDeviceChecker : public MatchingDeviceChecker {
protected:
  bool Matches(bool previous, bool current) const override { return previous && !current; }
  bool MatchesPov(int previous, int current) const override { return previous != 0 && previous != current; }
};

const DeviceChecker& GetPressedDeviceChecker();
const DeviceChecker& GetPressingDeviceChecker();
const DeviceChecker& GetReleasedDeviceChecker();

}  // namespace InputSystem
}  // namespace Stage
