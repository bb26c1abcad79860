// Owner notification and the control bases: where sends go, font and image setters.
#include <SkinControls/CBaseTaskPage.h>
#include <SkinControls/CImageButton.h>
#include <SkinControls/CSimpleButton.h>
#include <SkinControls/OwnerMessages.h>

#include "RecordingOwner.h"

namespace {

// Checks where the control bases send their notifications and which calls to the font and image
// setters take effect. The fixture's owner window records what reaches it, and a second recorder,
// made as its child, lets a button change parents, so the route of a send shows in whose list it
// lands. Sends are recorded at once and posts after Pump, while Take empties a list so that the
// next step starts clean. The image test needs neither a window nor the fixture.
TEST_F(ControlTest, CallbackSendsAndPostsOnlyToAnOwner) {
  CCallbackWnd callback;
  EXPECT_EQ(0, callback.Send(1100, 1, 2));
  EXPECT_FALSE(callback.Post(1101, 1, 2));
  Pump();
  EXPECT_TRUE(owner.Take().empty());
  callback.m_hOwner = owner.m_hWnd;
  callback.Send(1100, 1, 2);
  EXPECT_TRUE(callback.Post(1101, 3, 4));
  EXPECT_EQ((Heards{{1100, 1, 2}}), owner.Take()) << "the post waits for the loop";
  Pump();
  EXPECT_EQ((Heards{{1101, 3, 4}}), owner.Take());
  callback.m_hOwner = nullptr;
  callback.Send(1100, 1, 2);
  EXPECT_TRUE(owner.Take().empty());
}

// A second recording window as a child, so that a control can change parents.
struct ChildRecorder : RecordingOwner {
  BOOL MakeChild(CWnd* parent) {
    return CreateEx(0, AfxRegisterWndClass(0), L"", WS_CHILD | WS_VISIBLE, 300, 200, 200, 150, parent->m_hWnd, nullptr);
  }
};

class CountingButton : public CSimpleButton {
 public:
  int fontChanges = 0;
  // Counts the calls of the virtual hook, so a test can tell a setter that took effect from one
  // that was ignored.
  BOOL OnFontChanged() override {
    ++fontChanges;
    return FALSE;
  }
};

TEST_F(ControlTest, ControlsNotifyTheirCurrentParentWithoutAnOwner) {
  ChildRecorder panel;
  ASSERT_TRUE(panel.MakeChild(&owner));
  CSimpleButton button;
  ASSERT_TRUE(button.Create(L"", WS_CHILD | WS_VISIBLE, CRect(5, 5, 50, 25), &panel, 700));
  // The WPARAM of a notification is the sender's address as a CWnd. The cast to CWnd* comes before
  // the one to an integer because a base part may lie at another address than the whole object.
  const long long self = static_cast<long long>(reinterpret_cast<INT_PTR>(static_cast<CWnd*>(&button)));
  button.NotifyOwner(1100, 9);
  EXPECT_EQ((Heards{{1100, self, 9}}), panel.Take());
  button.SetParent(&owner);
  button.NotifyOwner(1100, 10);
  EXPECT_EQ((Heards{{1100, self, 10}}), owner.Take()) << "the parent is looked up at each send";
  EXPECT_TRUE(panel.Take().empty());
  // The button's parent is still the owner window here, so a message in the panel shows that
  // m_hOwner goes before the parent.
  button.m_hOwner = panel.m_hWnd;
  button.NotifyOwner(1100, 11);
  EXPECT_EQ((Heards{{1100, self, 11}}), panel.Take());
  button.DestroyWindow();
  panel.DestroyWindow();
}

TEST_F(ControlTest, FontSettersChangeOnlyRealChanges) {
  CountingButton button;
  ASSERT_TRUE(button.Create(L"Go", WS_CHILD | WS_VISIBLE, CRect(5, 5, 50, 25), &owner, 701));
  CString family = button.GetFontName();
  ASSERT_FALSE(family.IsEmpty());
  family.MakeUpper();
  button.SetFontName(family);
  button.SetFontName(L"");
  button.SetFontSize(8.0f);
  EXPECT_EQ(0, button.fontChanges) << "same family in other letters, no name, same size";
  button.SetFontSize(12.0f);
  EXPECT_EQ(1, button.fontChanges);
  // CWnd has a GetFont of its own that returns a CFont, so the cast names the base whose font
  // object has GetSize.
  EXPECT_FLOAT_EQ(12.0f, static_cast<CBaseControl<CButton>&>(button).GetFont()->GetSize());
  button.SetFontName(L"No Such Family Anywhere");
  EXPECT_EQ(1, button.fontChanges) << "a family that cannot be made is ignored";
}

TEST(ImageSupportTest, SlotsOwnTheirImagesAndResourcesDecode) {
  CImageButton button;  // no window: setters only store
  Gdiplus::Bitmap* first = CImageButton::LoadImage(300u);
  ASSERT_NE(nullptr, first) << "a BIN resource holding a PNG";
  EXPECT_EQ(24u, first->GetWidth());
  EXPECT_TRUE(button.SetImage(0, first));
  EXPECT_FALSE(button.SetImage(20, new Gdiplus::Bitmap(4, 4, PixelFormat32bppARGB))) << "out of range";
  EXPECT_FALSE(button.SetImage(-1, new Gdiplus::Bitmap(4, 4, PixelFormat32bppARGB)));
  EXPECT_FALSE(button.SetImage(3, nullptr));
  // The same pointer comes back, so the slot holds the bitmap itself and not a copy.
  EXPECT_EQ(first, button.GetImage(0)) << "other slots untouched";
  EXPECT_EQ(nullptr, button.GetImage(3));
  EXPECT_EQ(nullptr, CImageButton::LoadImage(999u)) << "no resource of that ID";
}

}  // namespace
