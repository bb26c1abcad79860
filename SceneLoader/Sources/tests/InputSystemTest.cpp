/*
 * Checks how the pressed, pressing and released checkers derive their answers from device state.
 * The tests fill in the previous and current state by hand, so no real device is needed, and then
 * ask the shared checkers for the first match or a collected list.
 */
#include <Stage/InputSystem.h>

#include <gtest/gtest.h>

using namespace Stage::InputSystem;

TEST(InputSystem, WithoutDevicesNothingIsReported)
{
  const InputSystemState& state = GetInputSystemState();
  EXPECT_EQ(state.mouse.previous.width, 50);
  for (const DeviceChecker* checker : {&GetPressedDeviceChecker(), &GetPressingDeviceChecker(), &GetReleasedDeviceChecker()}) {
    int index = -5;
    int direction = -5;
    // "Nothing found" is 0 for keys but -1 for mouse and joystick buttons, whose index 0 is a
    // valid button.
    EXPECT_EQ(checker->GetFirstKey(state.keyboard), 0);
    EXPECT_EQ(checker->GetFirstMouseButton(state.mouse), -1);
    EXPECT_FALSE(checker->GetFirstMouseAxis(state.mouse, index, direction));
    EXPECT_EQ(checker->GetFirstJoystickButton(state.joysticks[0]), -1);
    EXPECT_FALSE(checker->GetFirstJoystickAxis(state.joysticks[0], index, direction));
    EXPECT_FALSE(checker->GetFirstJoystickPov(state.joysticks[0], index, direction));
    InputComponentList list;
    checker->CollectKeys(list, state.keyboard);
    checker->CollectJoystickAxes(list, state.joysticks[1]);
    EXPECT_EQ(list.count, 0);
  }
}

TEST(InputSystem, JoystickAxisThresholdAndDirection)
{
  JoystickDevice device;
  device.state.axes.resize(1);
  JoystickPart joystick;
  joystick.device = &device;
  // The earlier reading lives in the joystick part and the current one in the device, so both axis
  // lists need an entry before the loop writes to them.
  joystick.previous.axes.resize(1);
  struct Case {
    int previous, current;
    bool pressed, released;
    int direction;
  };
  // An axis counts as deflected only beyond 6000 in either direction: 6000 to 6001 is a press and
  // the way back a release. The jump from -6000 to 6000 is neither, because both ends are still
  // inside the limit. The direction is compared for presses only.
  const Case cases[] = {{6000, 6001, true, false, 1}, {6001, 6000, false, true, 1}, {0, -7000, true, false, -1}, {-6000, 6000, false, false, 0}};
  for (const Case& c : cases) {
    joystick.previous.axes[0].absolute = c.previous;
    device.state.axes[0].absolute = c.current;
    int index = -1;
    int direction = 0;
    EXPECT_EQ(GetPressedDeviceChecker().GetFirstJoystickAxis(joystick, index, direction), c.pressed) << c.previous << "->" << c.current;
    if (c.pressed)
      EXPECT_EQ(direction, c.direction);
    EXPECT_EQ(GetReleasedDeviceChecker().GetFirstJoystickAxis(joystick, index, direction), c.released);
  }
}

TEST(InputSystem, KeysAndTheComponentListLimit)
{
  KeyboardDevice device;
  KeyboardPart keyboard;
  keyboard.device = &device;
  EXPECT_EQ(GetPressedDeviceChecker().GetFirstKey(keyboard), 0);
  // While entry 0 of the current keys is set, the pressed checker answers 0, even after keys 10 to
  // 39 go down below.
  keyboard.keys[static_cast<size_t>(keyboard.current)][0] = 1;
  EXPECT_EQ(GetPressedDeviceChecker().GetFirstKey(keyboard), 0);
  for (size_t key = 10; key < 40; ++key)
    keyboard.keys[static_cast<size_t>(keyboard.current)][key] = 1;
  keyboard.keys[static_cast<size_t>(keyboard.previous)][10] = 1;
  EXPECT_EQ(GetPressedDeviceChecker().GetFirstKey(keyboard), 0);
  EXPECT_EQ(GetReleasedDeviceChecker().GetFirstKey(keyboard), 0);
  keyboard.keys[static_cast<size_t>(keyboard.current)][0] = 0;
  // Key 10 is down in both states and so is not a new press; 11 is the first that is.
  EXPECT_EQ(GetPressedDeviceChecker().GetFirstKey(keyboard), 11);
  InputComponentList list;
  GetPressingDeviceChecker().CollectKeys(list, keyboard);
  // Thirty keys are down, but the list stops at 15 entries, which are keys 10 to 24.
  EXPECT_EQ(list.count, 15);
  EXPECT_EQ(list.entries[0].type, COMPONENT_KEY);
  EXPECT_EQ(list.entries[0].index, 10);
  EXPECT_EQ(list.entries[14].index, 24);
}
