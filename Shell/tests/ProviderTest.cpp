// The handler created by its class id: the stored picture with its badge, from a file or a stream,
// the older extract-image face, and the picture files it refuses.
#include <gtest/gtest.h>

#include <Com/Persist.h>
#include <Gdi/WinGdi.h>
#include <MCShell/MCShell.h>
#include <Shell/ThumbCache.h>
#include <Win32/FileApi.h>

#include "ShellTestSupport.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Gdiplus;
using namespace shelltest;

namespace {

const ARGB kProjectBadge = 0xFFE07020;   // the fill of badge 103
const ARGB kDocumentBadge = 0xFF2868C8;  // the fill of badge 104

// Compares blue, green and red one byte at a time. The shift stops at 16, so alpha is never looked
// at. With tolerance 8, a red of 0xE0 against 0xE8 still passes and against 0xE9 fails.
bool Near(ARGB a, ARGB b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    if (d < -tolerance || d > tolerance) return false;
  }
  return true;
}

// Each test gets a fixture of its own and so a fresh folder, which means file names may repeat
// between tests.
class ProviderTest : public ::testing::Test {
 protected:
  // The interface asked for comes from the template argument, through __uuidof. The caller owns
  // the returned reference and must release it. A failure is recorded with EXPECT, since a
  // function that returns a value cannot use ASSERT, so callers have to check for null before
  // going on.
  template <class I>
  I* Create() {
    I* object = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_ThumbnailProvider, nullptr, CLSCTX_INPROC_SERVER, __uuidof(I),
                               reinterpret_cast<void**>(&object)),
              S_OK);
    return object;
  }

  // The thumbnail of a document file through IInitializeWithFile; null when there is none.
  HBITMAP ThumbnailOf(const std::string& path, HRESULT* result = nullptr, WTS_ALPHATYPE* alpha = nullptr) {
    // An object that cannot be created ends the helper before *result or *alpha is written, so
    // callers preset both to values their checks would reject.
    IInitializeWithFile* initialize = Create<IInitializeWithFile>();
    if (!initialize) return nullptr;
    HBITMAP bitmap = nullptr;
    HRESULT hr = initialize->Initialize(Wide(path).c_str(), 0);
    IThumbnailProvider* provider = nullptr;
    // Each step runs only if the one before it succeeded, so hr ends up holding the first failure,
    // or the result of GetThumbnail.
    if (SUCCEEDED(hr)) hr = initialize->QueryInterface(IID_IThumbnailProvider, reinterpret_cast<void**>(&provider));
    if (SUCCEEDED(hr)) {
      hr = provider->GetThumbnail(256, &bitmap, alpha);
      // A failed call must not leave a handle behind: callers take null to mean there is nothing
      // to delete.
      if (FAILED(hr)) EXPECT_EQ(bitmap, nullptr);
      provider->Release();
    }
    initialize->Release();
    if (result) *result = hr;
    return bitmap;
  }

  // Every pixel outside the badge's square is the stored picture's; the badge's middle shows its fill.
  static void ExpectPictureWithBadge(HBITMAP handle, int width, int height, ARGB badge) {
    // Takes ownership of the handle and deletes it at the end. The ASSERTs here leave only this
    // helper, not the test that called it.
    ASSERT_NE(handle, nullptr);
    Bitmap* picture = PictureOf(handle);
    ASSERT_EQ(static_cast<int>(picture->GetWidth()), width);
    ASSERT_EQ(static_cast<int>(picture->GetHeight()), height);
    // The badge is a square in the bottom right corner, a quarter of the picture's width on each
    // side. For 320x240 it is 80 pixels, covering x from 240 and y from 160; for 160x120 it is 40.
    const int side = width / 4;
    // Mismatches are counted and checked once, so a wrong picture gives one failure instead of one
    // for each pixel.
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        if (x >= width - side && y >= height - side) continue;
        if (PixelOf(picture, x, y) != QuadrantColour(x, y, width, height)) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    // A point in the lower left part of the badge. For 320x240 it is (320 - 60, 240 - 16) = (260,
    // 224). The tolerance leaves room for blending when the badge is scaled.
    EXPECT_TRUE(Near(PixelOf(picture, width - side * 3 / 4, height - side / 5), badge, 8))
        << std::hex << PixelOf(picture, width - side * 3 / 4, height - side / 5);
    // The middle of the badge's square is the badge's.
    EXPECT_FALSE(Near(PixelOf(picture, width - side / 2, height - side / 2), QuadrantColour(width - 1, height - 1, width, height), 8));
    // The Bitmap does not own the HBITMAP it was made from, so both are deleted, the Bitmap first.
    delete picture;
    DeleteObject(handle);
  }

  TempFolder m_folder;
};

}  // namespace

TEST_F(ProviderTest, ProjectAndSceneFilesGiveTheStoredPictureWithTheirBadge) {
  // Relative File names below resolve to this picture. Its size differs from the text pictures in
  // file.set and missing.set, so the expected width and height also show which source was used.
  WriteFile(m_folder / "picture.png", QuadrantsPng(320, 240));
  struct Case {
    const char* name;
    std::string document;
    int width, height;
    ARGB badge;
  } cases[] = {
      {"base64.set", Document("Project", "", QuadrantsBase64(320, 240)), 320, 240, kProjectBadge},
      {"scene.scene", Document("scene", "File=\"picture.png\"", ""), 320, 240, kDocumentBadge},
      // The file wins over the text; a missing file leaves the text.
      {"file.set", Document("Project", "File=\"picture.png\"", QuadrantsBase64(64, 48)), 320, 240, kProjectBadge},
      {"missing.set", Document("Project", "File=\"gone.png\"", QuadrantsBase64(160, 120)), 160, 120, kProjectBadge},
      {"lower.set", Document("Project", "file=\"picture.png\"", ""), 320, 240, kProjectBadge},
      {"absolute.set", Document("Project", "File=\"" + (m_folder / "picture.png") + "\"", ""), 320, 240, kProjectBadge},
  };
  // A helper's failed ASSERT does not stop the loop, so the remaining documents are still tried;
  // the trace names the one that failed.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(m_folder / c.name, c.document);
    // Both start at values the checks reject, so S_OK and WTSAT_RGB can only come from the calls.
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    HRESULT hr = E_UNEXPECTED;
    HBITMAP bitmap = ThumbnailOf(m_folder / c.name, &hr, &alpha);
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(alpha, WTSAT_RGB);
    ExpectPictureWithBadge(bitmap, c.width, c.height, c.badge);
  }
}

TEST_F(ProviderTest, LargePicturesAreFittedAndTheLastThumbnailCounts) {
  // Two elements: the last one holds the picture.
  std::string document = Document("Project", "", QuadrantsBase64(1280, 960));
  // Inserted before the Scene element, the 40x30 picture comes first in the document. A handler
  // that took the first Thumbnail would fail the size checks below.
  document.insert(document.find("<Scene"), "<Thumbnail>" + QuadrantsBase64(40, 30) + "</Thumbnail>\r\n  ");
  WriteFile(m_folder / "large.set", document);
  HBITMAP handle = ThumbnailOf(m_folder / "large.set");
  ASSERT_NE(handle, nullptr);
  Bitmap* picture = PictureOf(handle);
  // 1280x960 is halved to 640x480 with its proportions kept. The 256 that ThumbnailOf asks for
  // does not bound the result.
  EXPECT_EQ(picture->GetWidth(), 640u);
  EXPECT_EQ(picture->GetHeight(), 480u);
  // Inside each quadrant, away from the edges that scaling blends.
  for (auto [x, y] : {std::pair<int, int>{100, 100}, {500, 100}, {100, 300}, {300, 400}})
    EXPECT_EQ(PixelOf(picture, x, y), QuadrantColour(x, y, 640, 480)) << x << "," << y;
  // As in ExpectPictureWithBadge, the Bitmap goes before the handle it was made from.
  delete picture;
  DeleteObject(handle);
}

TEST_F(ProviderTest, InitialisedOnceFromAStreamWithoutFilePictures) {
  // The file picture is 320x240 and the text picture 160x120, so the size checked at the end shows
  // that the text was used.
  WriteFile(m_folder / "picture.png", QuadrantsPng(320, 240));
  const std::string document = Document("Project", "File=\"picture.png\"", QuadrantsBase64(160, 120));
  // Movable memory has no fixed address, so it is filled between GlobalLock and GlobalUnlock.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, document.size());
  memcpy(GlobalLock(memory), document.data(), document.size());
  GlobalUnlock(memory);
  IStream* stream = nullptr;
  // TRUE hands the memory to the stream, which frees it on its last Release; the test must not
  // free it as well.
  ASSERT_EQ(CreateStreamOnHGlobal(memory, TRUE, &stream), S_OK);

  // The relative name is not tried against the current folder: a stream has no folder of its own.
  ASSERT_EQ(chdir(m_folder.Path().c_str()), 0);
  IInitializeWithStream* initialize = Create<IInitializeWithStream>();
  ASSERT_NE(initialize, nullptr);
  // The refused null stream does not use up the single initialisation, as the next call succeeds.
  EXPECT_EQ(initialize->Initialize(static_cast<IStream*>(nullptr), 0), E_POINTER);
  ASSERT_EQ(initialize->Initialize(stream, 0), S_OK);
  // The second call is refused although it passes the very same stream.
  EXPECT_EQ(initialize->Initialize(stream, 0), static_cast<HRESULT>(0x800704DF));
  IInitializeWithFile* byFile = nullptr;
  ASSERT_EQ(initialize->QueryInterface(IID_IInitializeWithFile, reinterpret_cast<void**>(&byFile)), S_OK);
  // The rule holds for the object and not for each interface: after the stream, initialising by
  // file gets the same error.
  EXPECT_EQ(byFile->Initialize(Wide(m_folder / "picture.png").c_str(), 0), static_cast<HRESULT>(0x800704DF));
  byFile->Release();

  IThumbnailProvider* provider = nullptr;
  ASSERT_EQ(initialize->QueryInterface(IID_IThumbnailProvider, reinterpret_cast<void**>(&provider)), S_OK);
  HBITMAP bitmap = nullptr;
  // The alpha output is optional here; null is accepted for it.
  ASSERT_EQ(provider->GetThumbnail(96, &bitmap, nullptr), S_OK);
  ExpectPictureWithBadge(bitmap, 160, 120, kProjectBadge);
  IExtractImage2* extract = nullptr;
  ASSERT_EQ(provider->QueryInterface(IID_IExtractImage2, reinterpret_cast<void**>(&extract)), S_OK);
  FILETIME stamp{};
  // An object initialised from a stream has no file whose time it could report.
  EXPECT_EQ(extract->GetDateStamp(&stamp), E_FAIL);
  // Each QueryInterface added a reference, so each pointer gets a Release of its own. The stream
  // is let go last, after the object that was given it.
  extract->Release();
  provider->Release();
  initialize->Release();
  stream->Release();
}

TEST_F(ProviderTest, ExtractImageFaceAndPersistFile) {
  WriteFile(m_folder / "project.set", Document("Project", "", QuadrantsBase64(320, 240)));
  IPersistFile* persist = Create<IPersistFile>();
  ASSERT_NE(persist, nullptr);
  CLSID clsid{};
  EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, CLSID_ThumbnailProvider));
  EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  EXPECT_EQ(persist->Save(nullptr, FALSE), E_NOTIMPL);
  // A Load that fails leaves the object open to another try: the next Load, on the same object,
  // succeeds.
  EXPECT_EQ(persist->Load(Wide(m_folder / "missing.set").c_str(), 0), E_FAIL);
  ASSERT_EQ(persist->Load(Wide(m_folder / "project.set").c_str(), 0), S_OK);

  IExtractImage* extract = nullptr;
  ASSERT_EQ(persist->QueryInterface(IID_IExtractImage, reinterpret_cast<void**>(&extract)), S_OK);
  IExtractImage2* extract2 = nullptr;
  ASSERT_EQ(persist->QueryInterface(IID_IExtractImage2, reinterpret_cast<void**>(&extract2)), S_OK);
  // The cast to void* compares the raw addresses, so one interface pointer has to serve both
  // versions.
  EXPECT_EQ(static_cast<void*>(extract), static_cast<void*>(extract2));  // one face
  // Extract below works without a successful GetLocation before it.
  EXPECT_EQ(extract->GetLocation(nullptr, 0, nullptr, nullptr, 32, nullptr), E_NOTIMPL);
  HBITMAP bitmap = nullptr;
  ASSERT_EQ(extract->Extract(&bitmap), S_OK);
  ExpectPictureWithBadge(bitmap, 320, 240, kProjectBadge);

  // The stamp must equal the document's last write time, which is the third time GetFileTime
  // returns. FILETIME keeps it in two 32-bit halves, so both are compared.
  FILETIME stamp{};
  ASSERT_EQ(extract2->GetDateStamp(&stamp), S_OK);
  HANDLE file = CreateFileW(Wide(m_folder / "project.set").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  FILETIME expected{};
  GetFileTime(file, nullptr, nullptr, &expected);
  CloseHandle(file);
  EXPECT_EQ(stamp.dwLowDateTime, expected.dwLowDateTime);
  EXPECT_EQ(stamp.dwHighDateTime, expected.dwHighDateTime);
  extract2->Release();
  extract->Release();
  persist->Release();
}

// A "File" may only name a regular file of bounded size inside the document's own folder; anything
// else is passed over for the text, and without text there is no thumbnail.
TEST_F(ProviderTest, PictureFilesOutsideTheFolderOrNotRegularAreRefused) {
  // A second temporary folder beside m_folder. Its picture is a valid one, so only its place can
  // be the ground for refusing it.
  TempFolder outside;
  WriteFile(outside / "picture.png", QuadrantsPng(320, 240));
  // The documents of the loop live in docs, so docs is the folder their File names may not leave,
  // even for m_folder itself.
  ASSERT_EQ(mkdir((m_folder / "docs").c_str(), 0700), 0);
  WriteFile(m_folder / "docs/inside.png", QuadrantsPng(64, 48));
  // The link's own name lies inside the folder while its target does not, so checking the name
  // alone would let it through.
  ASSERT_EQ(symlink((outside / "picture.png").c_str(), (m_folder / "docs/link.png").c_str()), 0);
  // A plain open for reading waits on a FIFO until a writer comes, and none ever does here, so a
  // handler that simply opened it would hang.
  ASSERT_EQ(mkfifo((m_folder / "docs/fifo.png").c_str(), 0600), 0);
  {
    std::string png = QuadrantsPng(32, 24);
    // Starts with valid PNG bytes, so the size alone rules it out. It is extended to 3 << 30 =
    // 3221225472 bytes, which needs the LL because it does not fit a 32-bit int.
    WriteFile(m_folder / "docs/huge.png", png);
    ASSERT_EQ(truncate((m_folder / "docs/huge.png").c_str(), 3LL << 30), 0);  // sparse
  }
  // Going up from the root stays at the root, so more ".." than the folder is deep still ends at
  // the absolute path of the outside picture. Path() starts with a slash, so none is added.
  const std::string escape = "../../../../../../.." + outside.Path() + "/picture.png";
  // The last name would lead back to inside.png, but no sub folder exists, and the name is refused
  // too.
  const char* names[] = {"../../etc/passwd", "..\\..\\etc\\passwd", "link.png", "fifo.png", "huge.png",
                         "/dev/zero", "/etc/passwd", ".", "sub/../inside.png"};
  std::vector<std::string> files(std::begin(names), std::end(names));
  files.push_back(escape);
  // An absolute path is not refused as such: absolute.set in the first test uses one that lies
  // inside the folder.
  files.push_back(outside / "picture.png");
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // With text, the text is the picture; without, there is none.
    WriteFile(m_folder / "docs/with.set", Document("Project", "File=\"" + file + "\"", QuadrantsBase64(40, 30)));
    WriteFile(m_folder / "docs/without.set", Document("Project", "File=\"" + file + "\"", ""));
    HBITMAP bitmap = ThumbnailOf(m_folder / "docs/with.set");
    // Without this stop a null handle would reach PictureOf. The width of 40 belongs to the text;
    // the picture files made here are 320, 64 and 32 wide.
    ASSERT_NE(bitmap, nullptr);
    Bitmap* picture = PictureOf(bitmap);
    EXPECT_EQ(picture->GetWidth(), 40u);
    delete picture;
    DeleteObject(bitmap);
    // Starts as success, so the failure checked below must have been reported by ThumbnailOf.
    HRESULT hr = S_OK;
    EXPECT_EQ(ThumbnailOf(m_folder / "docs/without.set", &hr), nullptr);
    EXPECT_TRUE(FAILED(hr));
  }
  // Inside the folder, a subfolder's picture is fine.
  WriteFile(m_folder / "with.set", Document("Project", "File=\"docs/inside.png\"", ""));
  HBITMAP bitmap = ThumbnailOf(m_folder / "with.set");
  ASSERT_NE(bitmap, nullptr);
  DeleteObject(bitmap);
}

TEST_F(ProviderTest, DocumentsWithoutAPictureGiveNone) {
  struct Case {
    const char* name;
    std::string content;
    // Whether Initialize accepts the document. Only the malformed and the empty one fail there;
    // the others parse, and the lack of a picture shows only in GetThumbnail.
    bool initialises;
  } cases[] = {
      {"malformed.set", "<Project><Thumbnail>" + QuadrantsBase64(8, 8) + "</Project>", false},
      {"empty.set", "", false},
      {"nothumbnail.set", "<Project><Scene/></Project>", true},
      {"nested.set", "<Project><Scene><Thumbnail>" + QuadrantsBase64(8, 8) + "</Thumbnail></Scene></Project>", true},
      {"badbase64.set", Document("Project", "", "iVBORw0KGgo$$$$not base64"), true},
      {"notpicture.set", Document("Project", "", "SGVsbG8gd29ybGQ="), true},
      {"emptytext.set", Document("Project", "", ""), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(m_folder / c.name, c.content);
    IInitializeWithFile* initialize = Create<IInitializeWithFile>();
    ASSERT_NE(initialize, nullptr);
    HRESULT hr = initialize->Initialize(Wide(m_folder / c.name).c_str(), 0);
    EXPECT_EQ(SUCCEEDED(hr), c.initialises);
    IThumbnailProvider* provider = nullptr;
    // Asked for even when Initialize failed: the object stays usable and GetThumbnail must fail in
    // an orderly way.
    initialize->QueryInterface(IID_IThumbnailProvider, reinterpret_cast<void**>(&provider));
    // A non-null start value, so the null checked below must have been written by the failing
    // call.
    HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
    EXPECT_TRUE(FAILED(provider->GetThumbnail(64, &bitmap, nullptr)));
    EXPECT_EQ(bitmap, nullptr);
    // A missing output pointer has its own error, whatever the state of the document.
    EXPECT_EQ(provider->GetThumbnail(64, nullptr, nullptr), E_POINTER);
    provider->Release();
    initialize->Release();
  }
}

namespace {

// An outer object that is never asked for anything.
struct Outer : IUnknown {
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed counts, because the object lives on the test's stack and must not be destroyed through
  // them.
  STDMETHODIMP_(ULONG) AddRef() override { return 2; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
};

}  // namespace

TEST_F(ProviderTest, ServerCountsItsObjectsAndLocks) {
  // RTLD_NOLOAD finds a library already in the process and never loads one, so the counts read
  // here are those of the copy COM uses. It needs the server to be loaded by then. The handle adds
  // a reference, which dlclose gives back at the end.
  void* server = dlopen(MC_SHELL_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(server, nullptr);
  auto canUnload = reinterpret_cast<HRESULT (*)()>(dlsym(server, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  IThumbnailProvider* provider = Create<IThumbnailProvider>();
  ASSERT_NE(provider, nullptr);
  EXPECT_EQ(canUnload(), S_FALSE);
  provider->Release();
  // The count covers the whole server, so an object left unreleased by an earlier test in this
  // process would make this fail too.
  EXPECT_EQ(canUnload(), S_OK);

  IClassFactory* factory = nullptr;
  ASSERT_EQ(CoGetClassObject(CLSID_ThumbnailProvider, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                             reinterpret_cast<void**>(&factory)),
            S_OK);
  Outer outer;
  void* object = nullptr;
  // Aggregation is refused by the factory itself, although the interface asked for is one the
  // class has.
  EXPECT_EQ(factory->CreateInstance(&outer, IID_IThumbnailProvider, &object), CLASS_E_NOAGGREGATION);
  EXPECT_EQ(object, nullptr);
  ASSERT_EQ(factory->LockServer(TRUE), S_OK);
  factory->Release();
  EXPECT_EQ(canUnload(), S_FALSE);  // the lock alone
  IClassFactory* again = nullptr;
  CoGetClassObject(CLSID_ThumbnailProvider, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                   reinterpret_cast<void**>(&again));
  // The lock is undone through a newly fetched factory after the first pointer was released, so
  // the lock count belongs to the server and not to a factory reference.
  again->LockServer(FALSE);
  again->Release();
  EXPECT_EQ(canUnload(), S_OK);
  dlclose(server);
}
