/*
 * Loads an XML catalogue of samples, probes each link, decodes the thumbnails and installs chosen
 * samples by download and unpacking or copying. The catalogue is fetched on first need and kept in
 * m_samples; callers receive deep copies, which they give back through FreeSample. Private parts
 * and images are registered in two tables, and these decide whether a record belongs to this
 * engine and what may be freed. The list and install calls first offer their work to
 * StartOperation: S_OK means it is pending and RunOperation carries it out, while other results
 * make the call do the same work inline before it returns.
 */
#include "CSamplesDownloader.h"

#include <Com/Com.h>
#include <Com/Stream.h>
#include <Content/CZipFile.h>
#include <Crypto/WinCrypt.h>
#include <GdiPlus/GdiPlus.h>
#include <User/WinUser.h>
#include <Win32/FileApi.h>
#include <Win32/ModuleApi.h>
#include <Win32/WinError.h>

#include <cwchar>
#include <string>
#include <vector>

using namespace Gdiplus;

namespace {

typedef BOOL (*PFN_CryptStringToBinaryW)(LPCWSTR, DWORD, DWORD, BYTE*, DWORD*, DWORD*, DWORD*);

// A last error of zero would convert to S_OK, so E_FAIL stands in and a failed call is never
// reported as success.
HRESULT LastError() {
  DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// Ignores case for A to Z only, independent of locale. A text shorter than the prefix stops at its
// terminator, which differs from the prefix character there, so nothing past the end is read.
bool StartsAscii(const wchar_t* text, const wchar_t* prefix) {
  for (; *prefix; ++text, ++prefix) {
    wchar_t x = *text >= L'A' && *text <= L'Z' ? *text + 32 : *text;
    wchar_t y = *prefix >= L'A' && *prefix <= L'Z' ? *prefix + 32 : *prefix;
    if (x != y) return false;
  }
  return true;
}

// A text attribute or child into a field; false when absent.
bool ReadAttribute(IXMLDOMElement* element, const wchar_t* name, wchar_t* field, size_t size) {
  wchar_t* text = nullptr;
  // An absent attribute leaves the field untouched: a zeroed record keeps an empty string, and the
  // software version keeps its earlier value.
  if (!GetAttributeText(element, name, &text)) return false;
  CopyText(field, size, text);
  delete[] text;
  return true;
}

}  // namespace

CSamplesDownloader::CSamplesDownloader()
    : CContentService(L"MCSamplesClass", CBM_PROGRESS), m_gdiplusToken(0), m_gdiplusOutput(), m_notificationToken(0) {
  // The second argument suppresses the GDI+ background thread, which obliges the program to call
  // the notification hook and unhook itself. A zero token marks a failed startup, and the
  // destructor then skips both unhook and shutdown.
  GdiplusStartupInput input(nullptr, TRUE, FALSE);
  if (GdiplusStartup(&m_gdiplusToken, &input, &m_gdiplusOutput) != Ok) m_gdiplusToken = 0;
  if (m_gdiplusToken && m_gdiplusOutput.NotificationHook) m_gdiplusOutput.NotificationHook(&m_notificationToken);
}

// GDI+ objects must be gone before GdiplusShutdown, so the samples with their images are freed
// first, then the callbacks, and only then is the hook removed and the library shut down.
CSamplesDownloader::~CSamplesDownloader() {
  while (!m_samples.empty()) {
    SAMPLE_INFO* record = m_samples.back();
    m_samples.pop_back();
    FreeSample(record);
    CoTaskMemFree(record);
  }
  FreeAllCallbacks();
  if (m_gdiplusToken && m_gdiplusOutput.NotificationUnhook) m_gdiplusOutput.NotificationUnhook(m_notificationToken);
  if (m_gdiplusToken) GdiplusShutdown(m_gdiplusToken);
}

// Returns a zeroed private part stamped with this engine's identity and entered in the table, or
// null when memory runs out. FreeSample takes it out of the table and frees it.
SAMPLE_PRIVATE_INFO* CSamplesDownloader::NewPrivate() {
  auto part = static_cast<SAMPLE_PRIVATE_INFO*>(CoTaskMemAlloc(sizeof(SAMPLE_PRIVATE_INFO)));
  if (part == nullptr) return nullptr;
  memset(part, 0, sizeof(*part));
  part->guidOwner = m_identity;
  m_privateTable.Add(part);
  return part;
}

// The table is asked first, so pPrivate is dereferenced only when this engine registered it; a
// foreign or already freed part fails without being read.
bool CSamplesDownloader::IsOwnRecord(const SAMPLE_INFO* record) const {
  return record != nullptr && m_privateTable.Contains(record->pPrivate) &&
         memcmp(&record->pPrivate->guidOwner, &m_identity, sizeof(GUID)) == 0;
}

// Takes the target first, whereas CopySample takes the source first.
HRESULT CSamplesDownloader::CopyRecord(SAMPLE_INFO* target, const SAMPLE_INFO* source) {
  return CopySample(source, target);
}

void CSamplesDownloader::ReleaseRecord(SAMPLE_INFO* record) { FreeSample(record); }

// Makes a deep copy with its own description, private part and image, so copy and source can be
// freed in either order. The target is zeroed without being freed: whatever it owned must be
// released beforehand, as FindSample does.
HRESULT CSamplesDownloader::CopySample(const SAMPLE_INFO* source, SAMPLE_INFO* target) {
  if (target == nullptr) return E_POINTER;
  if (!IsOwnRecord(source)) return E_INVALIDARG;
  memset(target, 0, sizeof(*target));
  target->dwFlags = source->dwFlags;
  target->dwReserved = source->dwReserved;
  memcpy(target->szVersion, source->szVersion, sizeof(target->szVersion));
  memcpy(target->szName, source->szName, sizeof(target->szName));
  memcpy(target->szLink, source->szLink, sizeof(target->szLink));
  memcpy(target->szType, source->szType, sizeof(target->szType));
  memcpy(target->szID, source->szID, sizeof(target->szID));
  if (source->pszDescription != nullptr) {
    size_t n = wcslen(source->pszDescription) + 1;
    target->pszDescription = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(WCHAR)));
    if (target->pszDescription) wmemcpy(target->pszDescription, source->pszDescription, n);
  }
  SAMPLE_PRIVATE_INFO* part = NewPrivate();
  // This also overwrites the owner stamp NewPrivate set, with an equal value, since IsOwnRecord
  // has checked the source.
  if (part != nullptr) *part = *source->pPrivate;
  target->pPrivate = part;
  // Only a registered image is cloned, and the clone is registered too, otherwise FreeSample would
  // drop the pointer without deleting the image.
  if (source->pImage != nullptr && m_imageTable.Contains(source->pImage)) {
    target->pImage = static_cast<Image*>(source->pImage)->Clone();
    m_imageTable.Add(target->pImage);
  }
  return S_OK;
}

// Frees what the record points to but not the record's own block. The pointers are nulled, so a
// second call does nothing more. The record must be zeroed or filled beforehand, because the
// description is freed without a table check and has to be null or come from CoTaskMemAlloc.
HRESULT CSamplesDownloader::FreeSample(SAMPLE_INFO* record) {
  if (record == nullptr) return S_OK;
  record->dwFlags = 0;
  CoTaskMemFree(record->pszDescription);
  record->pszDescription = nullptr;
  // Only parts this engine made are freed; anything else is forgotten, never freed.
  if (m_privateTable.Contains(record->pPrivate)) {
    m_privateTable.Remove(record->pPrivate);
    CoTaskMemFree(record->pPrivate);
  }
  record->pPrivate = nullptr;
  if (m_imageTable.Contains(record->pImage)) {
    m_imageTable.Remove(record->pImage);
    delete static_cast<Image*>(record->pImage);
  }
  record->pImage = nullptr;
  record->szID[0] = record->szVersion[0] = record->szName[0] = record->szLink[0] = record->szType[0] = 0;
  return S_OK;
}

// Either a sample or a software version counts as loaded, so a catalogue that gave a version but
// no usable sample is not fetched again here. GetSamplesList looks at the samples alone and would
// load again.
HRESULT CSamplesDownloader::EnsureList() {
  if (m_samples.empty() && m_szSoftwareVersion[0] == 0) return LoadContentList(nullptr);
  return S_OK;
}

HRESULT CSamplesDownloader::GetSoftwareVersion(wchar_t* buffer, int* size) {
  if (size == nullptr) return E_POINTER;
  if (buffer != nullptr && *size < 1) return E_INVALIDARG;
  HRESULT hr = EnsureList();
  if (FAILED(hr)) return hr;
  return CopySoftwareVersion(buffer, size);
}

// Returns the first match, or S_FALSE when there is none. The result must be zeroed or hold an
// earlier result, because its contents are freed before the copy; a null result is reported only
// once a match is found.
HRESULT CSamplesDownloader::FindSample(const wchar_t* key, bool byId, SAMPLE_INFO* result) {
  if (key == nullptr) return E_POINTER;
  HRESULT hr = EnsureList();
  if (FAILED(hr)) return hr;
  for (SAMPLE_INFO* record : m_samples) {
    if (!SameAscii(byId ? record->szID : record->szName, key)) continue;
    if (result == nullptr) return E_POINTER;
    FreeSample(result);
    return CopySample(record, result);
  }
  return S_FALSE;
}

// Meant to be called twice: null records return the number of samples, then an array of that size
// is filled. If the list has to be loaded asynchronously the call returns OPERATION_PENDING and
// leaves the count untouched.
HRESULT CSamplesDownloader::GetSamplesList(SAMPLE_INFO* records, int* count, HANDLE handle) {
  if (count == nullptr) return E_POINTER;
  if (records != nullptr && *count < 1) return E_INVALIDARG;
  if (m_samples.empty()) {
    // Read before StartOperation can change the state. InstallAutoContentInline calls in with its
    // own busy handle, and that operation must not be ended here.
    bool wasBusy = IsBusy(handle);
    HRESULT hr = StartOperation(handle, OPERATION_GET_SAMPLES_LIST, nullptr, nullptr);
    if (hr == S_OK) return OPERATION_PENDING;
    // E_INVALIDARG means the handle cannot be used, so the work goes on without one and reports no
    // progress.
    HANDLE use = hr == E_INVALIDARG ? nullptr : handle;
    hr = LoadContentList(use);
    if (use != nullptr && !wasBusy) EndOperation(use);
    if (FAILED(hr)) return hr;
  }
  if (records == nullptr) {
    *count = static_cast<int>(m_samples.size());
    return S_OK;
  }
  // Copies the smaller of room and supply: with 4 samples, room for 10 gives 4 and room for 2
  // gives 2.
  int n = *count < static_cast<int>(m_samples.size()) ? *count : static_cast<int>(m_samples.size());
  HRESULT hr = S_OK;
  int i = 0;
  for (; i < n; ++i) {
    hr = CopySample(m_samples[i], &records[i]);
    if (FAILED(hr)) break;
  }
  *count = n;
  return hr;
}

HRESULT CSamplesDownloader::LoadContentList(HANDLE handle) {
  if (IsBusy(handle)) {
    PostCallbackMessage(handle, CBM_STATUS, 0, S_OK, L"Downloading content list...");
    SetPhase(handle, 2, 0);
  }
  IStream* stream = nullptr;
  HRESULT hr = DownloadToStream(&stream, handle, m_szContentUrl);
  if (FAILED(hr)) return hr;
  PostCallbackMessage(handle, CBM_STATUS, 0, S_OK, L"Preparing content...");
  SetPhase(handle, 0, 1);
  IXMLDOMElement* root = nullptr;
  hr = LoadDocument(stream, &root);
  // Released before the result is checked, so success and failure both let go of the stream.
  stream->Release();
  if (FAILED(hr)) return hr;
  IXMLDOMElement* software = nullptr;
  if (FindChildElement(root, L"software", &software)) {
    ReadAttribute(software, L"version", m_szSoftwareVersion, 50);
    software->Release();
  }
  IXMLDOMNodeList* children = nullptr;
  hr = root->get_childNodes(&children);
  // Marks where this load starts: cancelling removes only records added after it, and the final
  // result depends on whether the list grew.
  size_t before = m_samples.size();
  if (SUCCEEDED(hr) && children != nullptr) {
    LONG count = 0;
    children->get_length(&count);
    for (LONG i = 0; i < count; ++i) {
      // The percentage is that of children already handled: for the third of 8, i is 2 and gives
      // 25. The division needs no zero check because the loop does not run for an empty list.
      PostCallbackMessage(handle, CBM_PROGRESS, i * 100 / count, S_OK, nullptr);
      IXMLDOMNode* node = nullptr;
      hr = children->get_item(i, &node);
      if (SUCCEEDED(hr) && node != nullptr) {
        DOMNodeType type = NODE_INVALID;
        node->get_nodeType(&type);
        BSTR name = nullptr;
        node->get_nodeName(&name);
        IXMLDOMElement* element = nullptr;
        // Comments, text and other elements are passed over. QueryInterface stands last because it
        // adds a reference, which is released once the record has been read.
        if (type == NODE_ELEMENT && name && SameAscii(name, L"set") &&
            SUCCEEDED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element)))) {
          auto record = static_cast<SAMPLE_INFO*>(CoTaskMemAlloc(sizeof(SAMPLE_INFO)));
          if (record != nullptr) {
            memset(record, 0, sizeof(*record));
            // The private part must exist before the element is read, since ReadSampleElement and
            // ProbeLink write into it.
            record->pPrivate = NewPrivate();
            if (record->pPrivate != nullptr && ReadSampleElement(element, record) == S_OK) {
              m_samples.push_back(record);
            } else {
              // A rejected record needs both calls: the first frees its parts, the second its
              // block.
              FreeSample(record);
              CoTaskMemFree(record);
            }
          }
          element->Release();
        }
        SysFreeString(name);
        node->Release();
      }
      // Checked after each child, because reading one may involve several downloads. The records
      // added so far are taken back, so a cancelled load leaves no partial list.
      if (IsCancelled(handle)) {
        while (m_samples.size() > before) {
          FreeSample(m_samples.back());
          CoTaskMemFree(m_samples.back());
          m_samples.pop_back();
        }
        children->Release();
        root->Release();
        return E_UNEXPECTED;
      }
    }
    children->Release();
  }
  root->Release();
  // One added sample is enough for success, even if reading a later child failed. Otherwise the
  // last result is returned, which may be S_OK with nothing added.
  return m_samples.size() > before ? S_OK : hr;
}

// Judges a link by its first bytes rather than by downloading it whole. The size goes in as the
// buffer's capacity and is then used as the number of bytes to examine. Without a recognised type
// the record stays not downloadable and has no file name, so CanInstall refuses it.
void CSamplesDownloader::ProbeLink(SAMPLE_INFO* record) {
  SAMPLE_PRIVATE_INFO* part = record->pPrivate;
  DWORD size = sizeof(part->abHead);
  part->bReachable = ReadHead(record->szLink, part->abHead, &size) == S_OK;
  if (part->bReachable) FindMimeType(part->abHead, size, part->szMimeType, 100);
  if (part->szMimeType[0] == 0) return;
  const wchar_t* type = part->szMimeType;
  bool downloadable = StartsAscii(type, L"video") || StartsAscii(type, L"audio") || StartsAscii(type, L"application");
  // The offsets skip "text/" (5 characters) and "application/" (12); the length tests keep them
  // inside the string. "application/rss+xml" is caught by the search for "+xml".
  bool xml = (StartsAscii(type, L"text") && wcslen(type) >= 5 && StartsAscii(type + 5, L"xml")) ||
             (StartsAscii(type, L"application") && wcslen(type) >= 12 &&
              (StartsAscii(type + 12, L"xml") || wcsstr(type, L"+xml") || wcsstr(type, L"-xml")));
  part->bDownloadable = downloadable;
  if (downloadable || xml) UrlFileName(record->szLink, part->szFileName, 1024);
  // Plain XML served as text is not downloadable unless its name marks it as content: "room.scene"
  // as text/xml qualifies, "index.xml" does not.
  if (xml) {
    const wchar_t* dot = wcsrchr(part->szFileName, L'.');
    if (dot != nullptr && (SameAscii(dot + 1, L"set") || SameAscii(dot + 1, L"scene"))) part->bDownloadable = TRUE;
  }
}

// The text is either a link or the image itself in Base64. Below 260 characters it is tried as a
// link first and decoded if the download fails; longer text goes straight to decoding. Returns a
// registered image the record then owns, or null.
void* CSamplesDownloader::ReadImage(const wchar_t* text) {
  IStream* stream = nullptr;
  size_t length = wcslen(text);
  if (length < 260) {
    wchar_t link[1024];
    ResolveLink(text, link, 1024);
    if (FAILED(DownloadToStream(&stream, nullptr, link))) stream = nullptr;
  }
  if (stream == nullptr) {
    HMODULE crypt = LoadLibraryW(L"Crypt32.dll");
    auto decode = crypt ? reinterpret_cast<PFN_CryptStringToBinaryW>(GetProcAddress(crypt, "CryptStringToBinaryW"))
                        : nullptr;
    DWORD size = 0;
    // The first call, without a buffer, only asks for the decoded size; the second fills the
    // memory.
    if (decode && decode(text, 0, CRYPT_STRING_BASE64_ANY, nullptr, &size, nullptr, nullptr) && size > 0) {
      HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
      void* bytes = memory ? GlobalLock(memory) : nullptr;
      bool decoded = bytes && decode(text, 0, CRYPT_STRING_BASE64_ANY, static_cast<BYTE*>(bytes), &size, nullptr, nullptr);
      if (memory) GlobalUnlock(memory);
      // With TRUE the stream takes over the memory and frees it on its last release. Clearing the
      // pointer keeps the GlobalFree below from freeing it a second time.
      if (decoded && SUCCEEDED(CreateStreamOnHGlobal(memory, TRUE, &stream))) memory = nullptr;
      if (memory) GlobalFree(memory);
    }
    if (crypt) FreeLibrary(crypt);
  }
  if (stream == nullptr) return nullptr;
  LARGE_INTEGER zero = {};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  Image* image = new Image(stream);
  stream->Release();
  // A constructor cannot return failure, so bytes that are no readable image show up only in the
  // status.
  if (image->GetLastStatus() != Ok) {
    delete image;
    return nullptr;
  }
  // Registration is what lets CopySample clone the image and FreeSample delete it.
  m_imageTable.Add(image);
  return image;
}

HRESULT CSamplesDownloader::ReadSampleElement(IXMLDOMElement* element, SAMPLE_INFO* record) {
  ReadAttribute(element, L"name", record->szName, 200);
  ReadAttribute(element, L"version", record->szVersion, 10);
  if (ReadAttribute(element, L"type", record->szType, 50)) {
    // The position in the list gives the bit: Scene 1, Set 2, Tutorial 4, Video 8, and 0 for an
    // unknown type. This assigns the flags, so it has to run before the included flag is added
    // below.
    record->dwFlags = 0;
    const wchar_t* types[] = {L"Scene", L"Set", L"Tutorial", L"Video"};
    for (int i = 0; i < 4; ++i)
      if (SameAscii(record->szType, types[i])) record->dwFlags = 1u << i;
  }
  wchar_t* included = nullptr;
  if (GetAttributeText(element, L"included", &included)) {
    // An attribute that is present but empty counts as true.
    if (included[0] == 0 || SameAscii(included, L"true") || wcscmp(included, L"1") == 0)
      record->dwFlags |= SAMPLE_FLAG_INCLUDED;
    delete[] included;
  }
  ReadAttribute(element, L"id", record->szID, 20);
  wchar_t* text = nullptr;
  if (GetChildText(element, L"description", &text) || GetChildText(element, L"info", &text)) {
    size_t n = wcslen(text) + 1;
    record->pszDescription = static_cast<LPWSTR>(CoTaskMemAlloc(n * sizeof(WCHAR)));
    if (record->pszDescription) wmemcpy(record->pszDescription, text, n);
  }
  delete[] text;
  // The pointer is deleted again at the end; left as it was, a sample without an image could free
  // the description text twice.
  text = nullptr;
  IXMLDOMElement* child = nullptr;
  if (FindChildElement(element, L"link", &child) || FindChildElement(element, L"url", &child)) {
    BSTR value = nullptr;
    child->get_text(&value);
    if (value && value[0]) {
      record->szLink[0] = 0;
      record->pPrivate->bReachable = FALSE;
      ResolveLink(value, record->szLink, 1024);
    }
    SysFreeString(value);
    child->Release();
  }
  // The probe goes to the network, so each sample with a link adds a request to the loading time.
  if (record->szLink[0]) ProbeLink(record);
  if (GetChildText(element, L"image", &text) || GetChildText(element, L"thumbnail", &text)) {
    if (text[0]) record->pImage = ReadImage(text);
  }
  delete[] text;
  // Scores what is missing: one point each for name, link, image and description, two for a link
  // that gave neither a type nor an answer. A sample without a link scores 1 + 2 = 3 and is kept
  // if the rest is there; without an image as well it reaches 4 and is dropped.
  int gaps = (record->szName[0] == 0) + (record->szLink[0] == 0) + (record->pImage == nullptr) +
             (record->pszDescription == nullptr) +
             2 * (record->pPrivate->szMimeType[0] == 0 && !record->pPrivate->bReachable);
  return gaps <= 3 ? S_OK : E_FAIL;
}

// Three results: E_FAIL when there is practically no link, S_FALSE when the probe found nothing
// installable, S_OK otherwise. It reads pPrivate unchecked, so callers pass only records of this
// engine.
HRESULT CSamplesDownloader::CanInstall(const SAMPLE_INFO* record) const {
  if (wcslen(record->szLink) < 2) return E_FAIL;
  const SAMPLE_PRIVATE_INFO* part = record->pPrivate;
  return part->bReachable && part->bDownloadable && part->szFileName[0] ? S_OK : S_FALSE;
}

HRESULT CSamplesDownloader::InstallSample(SAMPLE_INFO* record, const wchar_t* folder, HANDLE handle) {
  if (folder == nullptr) return E_POINTER;
  if (!IsOwnRecord(record)) return E_INVALIDARG;
  HRESULT hr = CanInstall(record);
  if (hr != S_OK) return hr;
  // A handle that was idle and is synchronous is ours until the operation returns; a busy one runs
  // another operation that called this one.
  bool wasBusy = IsBusy(handle);
  hr = StartOperation(handle, OPERATION_INSTALL_SAMPLE, folder, record);
  if (hr == S_OK) return OPERATION_PENDING;
  HANDLE use = hr == E_INVALIDARG ? nullptr : handle;
  hr = InstallSampleInline(record, folder, use);
  if (use != nullptr && !wasBusy) EndOperation(use);
  return hr;
}

HRESULT CSamplesDownloader::InstallSampleInline(SAMPLE_INFO* record, const wchar_t* folder, HANDLE handle) {
  // Sets up its own two phases, download and install, only when it is the main operation. Under
  // InstallAutoContentInline the phases of the whole run must stay as they are.
  if (IsBusy(handle) && OperationOf(handle) == OPERATION_INSTALL_SAMPLE) SetPhase(handle, 2, 0);
  wchar_t quoted[200];
  swprintf(quoted, 200, L"\"%ls\"", record->szName);
  bool created = false;
  // Remembers whether the folder is new, so that a failure removes only a folder made here.
  HRESULT hr = CreateFolderTree(folder, &created);
  if (FAILED(hr)) {
    PostCallbackMessage(handle, CBM_ERROR, 0, hr, nullptr);
    return hr;
  }
  std::wstring target = folder;
  // The target needs a closing separator because the file name is appended directly: "samples"
  // becomes "samples/".
  if (!target.empty() && target.back() != L'\\' && target.back() != L'/') target += L'/';
  WCHAR temp[260], tempFile[260] = {};
  bool madeTemp = false;
  if (GetTempPathW(260, temp) == 0) {
    hr = LastError();
  } else if (GetTempFileNameW(temp, L"MC", 0, tempFile) == 0) {
    hr = LastError();
  } else {
    // GetTempFileNameW with a zero number creates the file, so it has to be deleted even if the
    // download fails.
    madeTemp = true;
    wchar_t status[260];
    swprintf(status, 260, L"Downloading %ls...", quoted);
    PostCallbackMessage(handle, CBM_STATUS, 0, S_OK, status);
    // Downloading to a temporary file keeps a broken or cancelled transfer out of the target
    // folder.
    hr = DownloadToFile(record->szLink, handle, tempFile);
    if (SUCCEEDED(hr)) {
      AdvancePhase(handle);
      swprintf(status, 260, L"Installing %ls...", quoted);
      PostCallbackMessage(handle, CBM_STATUS, 0, S_OK, status);
      CZipFile zip(this);
      bool archive = zip.Open(tempFile) == S_OK;
      if (archive) {
        hr = zip.ExtractAll(IsOwnBlock(handle) ? handle : nullptr, target.c_str());
        zip.Close();
      }
      // Only what is no archive is copied as a file; a damaged or unsafe archive is refused.
      if (!archive || hr == E_FAIL)
        hr = CopyFileWithProgress(tempFile, (target + record->pPrivate->szFileName).c_str(), handle, E_UNEXPECTED);
    }
  }
  if (madeTemp) DeleteFileW(tempFile);
  if (hr == S_OK)
    PostCallbackMessage(handle, CBM_STATUS, 0, S_OK, L"Installed");
  else
    PostCallbackMessage(handle, CBM_ERROR, 0, hr, nullptr);
  // RemoveDirectoryW removes only an empty folder, so files already unpacked stay, along with the
  // folder.
  if (hr != S_OK && created) RemoveDirectoryW(folder);
  return hr;
}

HRESULT CSamplesDownloader::InstallAutoContent(const wchar_t* folder, HANDLE handle) {
  if (folder == nullptr) return E_POINTER;
  bool wasBusy = IsBusy(handle);
  HRESULT hr = StartOperation(handle, OPERATION_INSTALL_AUTO_CONTENT, folder, nullptr);
  if (hr == S_OK) return OPERATION_PENDING;
  HANDLE use = hr == E_INVALIDARG ? nullptr : handle;
  hr = InstallAutoContentInline(folder, use);
  if (use != nullptr && !wasBusy) EndOperation(use);
  return hr;
}

HRESULT CSamplesDownloader::InstallAutoContentInline(const wchar_t* folder, HANDLE handle) {
  bool created = false;
  HRESULT hr = CreateFolderTree(folder, &created);
  if (FAILED(hr)) return hr;
  PostCallbackMessage(handle, CBM_STATUS, 0, S_OK, L"Preparing content...");
  SetPhase(handle, 1, 0);
  int count = 0;
  // Asks only for the number, which also loads the list when it is still empty.
  hr = GetSamplesList(nullptr, &count, handle);
  if (FAILED(hr) || count == 0) {
    if (created) RemoveDirectoryW(folder);
    return FAILED(hr) ? hr : S_FALSE;
  }
  auto records = static_cast<SAMPLE_INFO*>(CoTaskMemAlloc(sizeof(SAMPLE_INFO) * count));
  if (records == nullptr) return E_OUTOFMEMORY;
  // Zeroed so that the release loop can run over every record, including those a failed copy never
  // reached.
  memset(records, 0, sizeof(SAMPLE_INFO) * count);
  HRESULT last = GetSamplesList(records, &count, handle);
  int installed = 0;
  if (SUCCEEDED(last)) {
    int included = 0;
    for (int i = 0; i < count; ++i)
      if (records[i].dwFlags & SAMPLE_FLAG_INCLUDED) ++included;
    // Two phases for each included sample, download and install: three samples make six.
    SetPhase(handle, included > 0 ? included * 2 : 0, 0);
    PostCallbackMessage(handle, CBM_STATUS, 0, S_OK, L"Installing auto content...");
    for (int i = 0; i < count; ++i) {
      if (records[i].dwFlags & SAMPLE_FLAG_INCLUDED) {
        // The start phase follows the samples installed, not those tried: after two successes it
        // is 4, and a failed sample's phases are used again by the next one.
        SetPhase(handle, 0, installed * 2);
        HRESULT one = CanInstall(&records[i]);
        // A failure does not stop the loop; the remaining samples are still tried and only the
        // latest result is kept.
        last = one == S_OK ? InstallSampleInline(&records[i], folder, handle) : one;
        if (last == S_OK) ++installed;
      }
      if (IsCancelled(handle)) break;
    }
  }
  for (int i = 0; i < count; ++i) FreeSample(&records[i]);
  CoTaskMemFree(records);
  // A success outweighs a failure at the end: two installed and the last one failed gives S_OK.
  // With none installed the failure is returned, or S_FALSE if no sample was marked as included.
  if (FAILED(last))
    hr = installed > 0 ? S_OK : last;
  else
    hr = installed == 0 ? S_FALSE : last;
  if (hr == S_OK) {
    PostCallbackMessage(handle, CBM_STATUS, 0, S_OK, L"Installed");
  } else {
    PostCallbackMessage(handle, CBM_ERROR, 0, hr, nullptr);
    if (created) RemoveDirectoryW(folder);
  }
  return hr;
}

// Calls the inline forms, because the public ones would offer the work to StartOperation again.
// Record and folder are read from the operation's own block, which also serves as the handle for
// progress and cancelling.
HRESULT CSamplesDownloader::RunOperation(CALLBACK_INFO* info) {
  switch (info->nOperation) {
    case OPERATION_INSTALL_SAMPLE:
      return InstallSampleInline(&info->record, info->szFolder, info);
    case OPERATION_INSTALL_AUTO_CONTENT:
      return InstallAutoContentInline(info->szFolder, info);
    case OPERATION_GET_SAMPLES_LIST:
      return LoadContentList(info);
    default:
      return E_UNEXPECTED;
  }
}

HRESULT CSamplesDownloader::ZipExtract(const wchar_t* archive, const wchar_t* folder, HANDLE handle) {
  CZipFile zip(this);
  HRESULT hr = zip.Open(archive);
  if (FAILED(hr)) return hr;
  // A handle that is not one of this engine's blocks is replaced by null, and the archive is
  // unpacked without it.
  return zip.ExtractAll(IsOwnBlock(handle) ? handle : nullptr, folder);
}

HRESULT CSamplesDownloader::DisplaySampleImage(const SAMPLE_INFO* record, HWND window) {
  if (!IsOwnRecord(record)) return E_INVALIDARG;
  if (record->pImage == nullptr) return S_FALSE;
  if (!IsWindow(window)) return E_UNEXPECTED;
  RECT rect;
  if (!GetWindowRect(window, &rect)) return LastError();
  Graphics graphics(window);
  // The window rectangle is in screen coordinates, so only its size is used: 100 to 500 by 50 to
  // 350 draws 400 by 300. The image is stretched to that size whatever its own proportions.
  graphics.DrawImage(static_cast<Image*>(record->pImage), 0, 0, rect.right - rect.left, rect.bottom - rect.top);
  return S_OK;
}

// Returns the encoder's index, or -1 when there is none; the class id is written only when found.
int CSamplesDownloader::FindPngEncoder(CLSID* clsid) {
  UINT count = 0, size = 0;
  if (GetImageEncodersSize(&count, &size) != Ok || count == 0 || size == 0) return -1;
  // The size is in bytes and exceeds the array itself, because the strings the entries point to
  // lie in the same block. The class id is therefore copied out before the block is freed.
  auto encoders = static_cast<ImageCodecInfo*>(CoTaskMemAlloc(size));
  if (encoders == nullptr) return -1;
  int index = -1;
  if (GetImageEncoders(count, size, encoders) == Ok)
    for (UINT i = 0; i < count; ++i)
      if (encoders[i].MimeType && wcscmp(encoders[i].MimeType, L"image/png") == 0) {
        *clsid = encoders[i].Clsid;
        index = static_cast<int>(i);
        break;
      }
  CoTaskMemFree(encoders);
  return index;
}

// Writes PNG whatever extension the file name has. A record without an image gives S_FALSE and
// creates no file.
HRESULT CSamplesDownloader::SaveSampleImageToFile(const SAMPLE_INFO* record, const wchar_t* file) {
  if (file == nullptr) return E_POINTER;
  if (!IsOwnRecord(record)) return E_INVALIDARG;
  if (file[0] == 0) return E_UNEXPECTED;
  if (record->pImage == nullptr) return S_FALSE;
  CLSID png;
  if (FindPngEncoder(&png) < 0) return E_FAIL;
  return static_cast<Image*>(record->pImage)->Save(file, &png) == Ok ? S_OK : E_FAIL;
}

// The stream is neither rewound nor released here; both are left to the caller.
HRESULT CSamplesDownloader::SaveSampleImageToStream(const SAMPLE_INFO* record, IStream* stream) {
  if (stream == nullptr) return E_POINTER;
  if (!IsOwnRecord(record)) return E_INVALIDARG;
  if (record->pImage == nullptr) return S_FALSE;
  CLSID png;
  if (FindPngEncoder(&png) < 0) return E_FAIL;
  return static_cast<Image*>(record->pImage)->Save(stream, &png) == Ok ? S_OK : E_FAIL;
}
