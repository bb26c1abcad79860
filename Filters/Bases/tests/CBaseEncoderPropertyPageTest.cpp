// An encoder page aggregated into an owner: every IUnknown call reaches the owner; dirty state, help and
// accelerators answer as the base defines them.
#include <Bases/CBaseEncoderPropertyPage.h>
#include <gtest/gtest.h>

namespace {

class EncoderPage : public CBaseEncoderPropertyPage {
 public:
  explicit EncoderPage(LPUNKNOWN owner) : CBaseEncoderPropertyPage(L"Encoder page", owner, 1, 2) {}
  void MakeDirty() { SetDirty(); }
};

// The owner answers IPropertyPage with the page's face and counts the references it is given.
class Owner : public IUnknown {
 public:
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    ++queries;
    if (riid == IID_IUnknown) {
      *ppv = this;
    } else if (riid == IID_IPropertyPage) {
      *ppv = static_cast<IPropertyPage*>(page);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
  STDMETHODIMP_(ULONG) Release() override { return --refs; }

  EncoderPage* page = nullptr;
  ULONG refs = 1;
  int queries = 0;
};

TEST(EncoderPropertyPage, UnknownCallsGoToTheOwner) {
  Owner owner;
  owner.page = new EncoderPage(&owner);
  owner.page->NonDelegatingAddRef();
  IPropertyPage* face = owner.page;

  EXPECT_EQ(face->AddRef(), 2u);
  EXPECT_EQ(owner.refs, 2u);
  EXPECT_EQ(face->Release(), 1u);
  IUnknown* unknown = nullptr;
  ASSERT_EQ(face->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, &owner);
  EXPECT_EQ(owner.queries, 1);
  unknown->Release();
  void* other = nullptr;
  EXPECT_EQ(face->QueryInterface(IID_IPropertyPageSite, &other), E_NOINTERFACE);
  EXPECT_EQ(owner.refs, 1u);

  owner.page->NonDelegatingRelease();
}

TEST(EncoderPropertyPage, DirtyStateHelpAndAccelerators) {
  Owner owner;
  auto* page = new EncoderPage(&owner);
  page->NonDelegatingAddRef();
  EXPECT_EQ(page->IsPageDirty(), S_FALSE);
  page->MakeDirty();
  EXPECT_EQ(page->IsPageDirty(), S_OK);
  EXPECT_EQ(page->Help(L"help"), E_NOTIMPL);
  EXPECT_EQ(page->TranslateAccelerator(nullptr), E_NOTIMPL);
  page->NonDelegatingRelease();
}

}  // namespace
