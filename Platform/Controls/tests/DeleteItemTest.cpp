#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ControlHost.h"

namespace {
// The messages of one kind of list, so that list boxes and combo boxes run the same cases.
struct ListKind {
  const char* name;
  const wchar_t* cls;
  DWORD style;      // plain strings
  DWORD ownerDraw;  // owner-drawn, with strings
  UINT type;
  UINT add, remove, reset, count, getData, setData;
};

const ListKind kListBox{"ListBox", WC_LISTBOXW, 0, LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, ODT_LISTBOX,
                        LB_ADDSTRING, LB_DELETESTRING, LB_RESETCONTENT, LB_GETCOUNT, LB_GETITEMDATA, LB_SETITEMDATA};
const ListKind kComboBox{"ComboBox", WC_COMBOBOXW, CBS_DROPDOWNLIST, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS,
                         ODT_COMBOBOX, CB_ADDSTRING, CB_DELETESTRING, CB_RESETCONTENT, CB_GETCOUNT, CB_GETITEMDATA,
                         CB_SETITEMDATA};

LRESULT Send(HWND h, UINT msg, WPARAM w = 0, LPARAM l = 0) { return SendMessageW(h, msg, w, l); }

// A parent that keeps a heap string per item as the item's data and frees it when told the item goes,
// setting the data to 0 as it does so; it counts what it frees twice or frees for the wrong item.
struct OwnedStrings {
  std::set<std::wstring*> live;
  int freedTwice = 0;
  int wrongItem = 0;
  std::vector<UINT> deletedIds;

  void Attach(ControlHost& host, HWND list, const ListKind& kind) {
    host.deleted = [this, list, &kind](const DELETEITEMSTRUCT& item) {
      EXPECT_EQ(kind.type, item.CtlType);
      EXPECT_EQ(77u, item.CtlID);
      EXPECT_EQ(list, item.hwndItem);
      deletedIds.push_back(item.itemID);
      // The item is still in the list while its parent is told.
      if (static_cast<ULONG_PTR>(Send(list, kind.getData, item.itemID)) != item.itemData) ++wrongItem;
      auto* text = reinterpret_cast<std::wstring*>(item.itemData);
      if (!text) return;
      if (!live.erase(text)) ++freedTwice;
      delete text;
      Send(list, kind.setData, item.itemID, 0);
    };
  }
  void Add(HWND list, const ListKind& kind, const wchar_t* text) {
    auto* owned = new std::wstring(text);
    live.insert(owned);
    const auto index = Send(list, kind.add, 0, reinterpret_cast<LPARAM>(text));
    Send(list, kind.setData, index, reinterpret_cast<LPARAM>(owned));
  }
};

enum class Path { DeleteOne, Reset, Destroy };

struct Case {
  const ListKind* kind;
  Path path;
  bool ownerDraw;
};

std::string Name(const Case& c) {
  static const char* paths[] = {"DeleteOne", "Reset", "Destroy"};
  return std::string(c.kind->name) + "_" + paths[static_cast<int>(c.path)] + (c.ownerDraw ? "_OwnerDraw" : "");
}
}  // namespace

class DeleteItemPaths : public ::testing::TestWithParam<Case> {};

// Each removal path announces each removed item once, while it is still in place, so a parent that owns
// the items' data frees it exactly once and the other items' data stays untouched.
TEST_P(DeleteItemPaths, ParentFreesEachItemOnce) {
  const Case c = GetParam();
  const ListKind& kind = *c.kind;
  ControlHost host;
  HWND list = host.Add(kind.cls, L"", (c.ownerDraw ? kind.ownerDraw : kind.style) | WS_TABSTOP, 77,
                       RECT{10, 10, 160, 120});
  ASSERT_NE(nullptr, list);
  OwnedStrings strings;
  strings.Attach(host, list, kind);
  for (const wchar_t* s : {L"Red", L"Green", L"Blue"}) strings.Add(list, kind, s);
  const ULONG_PTR first = Send(list, kind.getData, 0), last = Send(list, kind.getData, 2);

  switch (c.path) {
    case Path::DeleteOne:
      EXPECT_EQ(2, Send(list, kind.remove, 1));
      EXPECT_EQ((std::vector<UINT>{1}), strings.deletedIds);
      EXPECT_EQ(2u, strings.live.size());
      EXPECT_EQ(first, static_cast<ULONG_PTR>(Send(list, kind.getData, 0)));
      EXPECT_EQ(last, static_cast<ULONG_PTR>(Send(list, kind.getData, 1)));
      EXPECT_EQ(kind.type == ODT_LISTBOX ? LB_ERR : CB_ERR, Send(list, kind.remove, 5));
      EXPECT_EQ(1u, strings.deletedIds.size()) << "a bad index deletes nothing";
      break;
    case Path::Reset:
      Send(list, kind.reset);
      EXPECT_EQ(0, Send(list, kind.count));
      EXPECT_EQ(3u, strings.deletedIds.size());
      EXPECT_TRUE(strings.live.empty());
      break;
    case Path::Destroy:
      DestroyWindow(list);
      EXPECT_EQ(3u, strings.deletedIds.size());
      EXPECT_TRUE(strings.live.empty());
      break;
  }
  EXPECT_EQ(0, strings.freedTwice);
  EXPECT_EQ(0, strings.wrongItem);

  host.deleted = nullptr;
  if (IsWindow(list)) DestroyWindow(list);
  for (std::wstring* s : strings.live) delete s;
}

INSTANTIATE_TEST_SUITE_P(
    ListAndCombo, DeleteItemPaths,
    ::testing::Values(Case{&kListBox, Path::DeleteOne, true}, Case{&kListBox, Path::Reset, true},
                      Case{&kListBox, Path::Destroy, true}, Case{&kListBox, Path::Reset, false},
                      Case{&kComboBox, Path::DeleteOne, true}, Case{&kComboBox, Path::Reset, true},
                      Case{&kComboBox, Path::Destroy, true}, Case{&kComboBox, Path::Destroy, false}),
    [](const ::testing::TestParamInfo<Case>& info) { return Name(info.param); });

// Lists that are not owner-drawn announce only the items carrying data; owner-drawn lists announce all.
TEST(DeleteItemTest, WhichItemsAreAnnounced) {
  for (const ListKind* kind : {&kListBox, &kComboBox}) {
    for (bool ownerDraw : {false, true}) {
      SCOPED_TRACE(std::string(kind->name) + (ownerDraw ? " owner draw" : " plain"));
      ControlHost host;
      HWND list = host.Add(kind->cls, L"", ownerDraw ? kind->ownerDraw : kind->style, 77, RECT{10, 10, 160, 120});
      for (const wchar_t* s : {L"a", L"b", L"c"}) Send(list, kind->add, 0, reinterpret_cast<LPARAM>(s));
      Send(list, kind->setData, 1, 42);
      std::vector<ULONG_PTR> data;
      host.deleted = [&](const DELETEITEMSTRUCT& item) { data.push_back(item.itemData); };
      Send(list, kind->reset);
      EXPECT_EQ(ownerDraw ? (std::vector<ULONG_PTR>{0, 42, 0}) : (std::vector<ULONG_PTR>{42}), data);
      host.deleted = nullptr;
    }
  }
}

// A parent that empties the list while it is told about one item: every item is still announced once.
TEST(DeleteItemTest, ParentChangingTheListMeanwhile) {
  for (const ListKind* kind : {&kListBox, &kComboBox}) {
    SCOPED_TRACE(kind->name);
    ControlHost host;
    HWND list = host.Add(kind->cls, L"", kind->ownerDraw, 77, RECT{10, 10, 160, 120});
    OwnedStrings strings;
    for (const wchar_t* s : {L"a", L"b", L"c", L"d"}) strings.Add(list, *kind, s);
    strings.Attach(host, list, *kind);
    auto free = host.deleted;
    bool emptied = false;
    host.deleted = [&](const DELETEITEMSTRUCT& item) {
      free(item);
      if (!emptied) {
        emptied = true;
        Send(list, kind->reset);
      }
    };
    Send(list, kind->remove, 1);
    EXPECT_EQ(0, Send(list, kind->count));
    EXPECT_EQ(4u, strings.deletedIds.size());
    EXPECT_TRUE(strings.live.empty());
    EXPECT_EQ(0, strings.freedTwice);
    host.deleted = nullptr;
    for (std::wstring* s : strings.live) delete s;
  }
}
