#include <Capturing/CBaseFileWritterGraph.h>
#include <Capturing/TextCopy.h>

#include <Options/Options.h>
#include <Runtime/XmlHelpers.h>
#include <Win32/Crt.h>
#include <Win32/FileApi.h>
#include <Win32/PathApi.h>

#include <cmath>
#include <cwchar>
#include <string>

namespace {

constexpr size_t kPathLength = 260;

// The folder part (drive and directory) of a path.
std::wstring FolderOf(LPCWSTR path) {
  WCHAR drive[kPathLength] = {};
  WCHAR dir[kPathLength] = {};
  _wsplitpath(path, drive, dir, nullptr, nullptr);
  return std::wstring(drive) + dir;
}

// Stored files may name folders with '\'.
std::wstring Slashes(LPCWSTR path) {
  std::wstring text = path;
  for (WCHAR& c : text)
    if (c == L'\\') c = L'/';
  return text;
}

// Whether the path ends in a file name: one ending in a separator, "." or ".." names a folder, and a
// relative path to it would not read back in the same spelling.
bool NamesFile(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"/\\");
  const std::wstring last = slash == std::wstring::npos ? path : path.substr(slash + 1);
  return !last.empty() && last != L"." && last != L"..";
}

}  // namespace

CBaseFileWritterGraph::CBaseFileWritterGraph(IDirect3DProvider* provider)
    : CBaseRenderingGraph(provider), m_captureBuilder(nullptr), m_fileName(nullptr), m_writer(nullptr) {}

CBaseFileWritterGraph::~CBaseFileWritterGraph() {
  StopRunningGraph();
  CBaseFileWritterGraph::FreeGraph();
  if (!m_writingName.empty() && !m_replaced) DeleteFileW(m_writingName.c_str());
  delete[] m_fileName;
}

HRESULT CBaseFileWritterGraph::Start() {
  {
    std::lock_guard<std::mutex> lock(m_nameLock);
    m_writingName.clear();
    m_replaced = false;
    const DWORD attributes = m_fileName && *m_fileName ? GetFileAttributesW(m_fileName) : INVALID_FILE_ATTRIBUTES;
    if (WritesOneFile() && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      // "name.new.ext" beside the old file, so the writer still sees the extension.
      const std::wstring path = m_fileName;
      const size_t slash = path.find_last_of(L"/\\");
      const size_t dot = path.find_last_of(L'.');
      const size_t at = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash) ? dot : path.size();
      m_writingName = path.substr(0, at) + L".new" + path.substr(at);
    }
  }
  const HRESULT hr = CBaseRenderingGraph::Start();
  if (FAILED(hr)) {
    std::lock_guard<std::mutex> lock(m_nameLock);
    if (!m_writingName.empty()) DeleteFileW(m_writingName.c_str());
    m_writingName.clear();
  }
  return hr;
}

void CBaseFileWritterGraph::ReplaceOldFile() {
  std::lock_guard<std::mutex> lock(m_nameLock);
  if (m_writingName.empty() || m_replaced || !m_fileName) return;
  // The writer keeps writing into the file it opened, now under the output's name.
  m_replaced = MoveFileExW(m_writingName.c_str(), m_fileName, MOVEFILE_REPLACE_EXISTING) != FALSE;
}

void CBaseFileWritterGraph::OnFirstPictureDelivered() { ReplaceOldFile(); }

HRESULT CBaseFileWritterGraph::Stop() {
  const bool pictures = GetPicturesDelivered() > 0;
  const HRESULT hr = CBaseRenderingGraph::Stop();
  if (pictures) ReplaceOldFile();
  std::lock_guard<std::mutex> lock(m_nameLock);
  if (!m_writingName.empty() && !m_replaced) DeleteFileW(m_writingName.c_str());
  m_writingName.clear();
  return hr;
}

void CBaseFileWritterGraph::SetFileName(LPCWSTR path) { ReplaceText(&m_fileName, path); }

HRESULT CBaseFileWritterGraph::FreeGraph() {
  delete m_writer;
  m_writer = nullptr;
  if (m_captureBuilder) m_captureBuilder->Release();
  m_captureBuilder = nullptr;
  return CBaseRenderingGraph::FreeGraph();
}

HRESULT CBaseFileWritterGraph::ConfigureWriter() { return 0; }

HRESULT CBaseFileWritterGraph::AttachControls() {
  const HRESULT hr = ConfigureWriter();
  if (FAILED(hr)) return hr;
  return DSFilterGraphBase::AttachControls();
}

HRESULT CBaseFileWritterGraph::Save(LPCWSTR projectPath, IXMLDOMDocument* document, IXMLDOMElement* element) {
  if (!document || !element) return 0;
  const LPCWSTR path = m_fileName ? m_fileName : L"";
  IXMLDOMElement* file = AppendElement(document, L"File", element);
  if (file) {
    BSTR text = SysAllocString(path);
    file->put_text(text);
    SysFreeString(text);
    WCHAR relative[kPathLength] = {};
    if (projectPath && NamesFile(path) && PathRelativePathToW(relative, projectPath, 0, path, 0) &&
        wcscasecmp(relative, path) != 0)
      SetStringAttribute(document, file, L"RelPath", relative);
    file->Release();
  }
  AppendIntElement(document, element, L"Width", m_width);
  AppendIntElement(document, element, L"Height", m_height);
  AppendIntElement(document, element, L"FPS", m_frameTime > 0 ? static_cast<int>(10000000 / m_frameTime) : 0);
  AppendAvgFrameTimeElement(element, document, static_cast<double>(m_frameTime) / 10000.0);
  if (m_options) m_options->WriteElement(document, element);
  return 0;
}

HRESULT CBaseFileWritterGraph::Load(LPCWSTR projectPath, IXMLDOMElement* element) {
  if (!element) return 0;
  bool found = false;
  IXMLDOMElement* file = XmlFindChild(element, L"File");
  if (file) {
    LPWSTR relative = nullptr;
    if (projectPath && XmlGetAttribute(file, L"RelPath", &relative) && relative && NamesFile(relative)) {
      const std::wstring joined = Slashes(FolderOf(projectPath).c_str()) + Slashes(relative);
      WCHAR canonical[kPathLength] = {};
      // The project moved together with its output folder (a path too long for one is not cut short).
      if (PathCanonicalizeW(canonical, joined.c_str()) && PathIsDirectoryW(FolderOf(canonical).c_str())) {
        SetFileName(canonical);
        found = true;
      }
    }
    delete[] relative;
    file->Release();
  }
  BSTR text = nullptr;
  if (!found && XmlGetChildText(&text, element, L"File")) {
    // In the spelling the relative path written beside it reads back in ("a/./b" as "a/b").
    WCHAR canonical[kPathLength] = {};
    if (text && *text && PathCanonicalizeW(canonical, text)) SetFileName(canonical);
    else SetFileName(text && *text ? text : nullptr);
    SysFreeString(text);
  }

  int value = 0;
  int width = m_width, height = m_height;
  if (XmlGetChildInt(element, L"Width", &value)) width = value;
  if (XmlGetChildInt(element, L"Height", &value)) height = value;
  // A size no surface can have is refused, as a pair.
  if (width > 0 && height > 0 && width <= kMaxOutputSide && height <= kMaxOutputSide) {
    m_width = width;
    m_height = height;
  }
  // A rate above one picture a unit would give a frame time of zero.
  if (XmlGetChildInt(element, L"FPS", &value) && value > 0 && value <= 10000000) m_frameTime = 10000000 / value;
  double milliseconds = 0;
  if (XmlGetAvgFrameTime(element, &milliseconds)) {
    const double frameTime = milliseconds * 10000.0;
    // Below one unit the rate would divide by zero at the next save.
    // Rounded: the stored milliseconds are decimal, and cutting off would lose a unit at each save.
    if (frameTime >= 1.0 && frameTime <= 10000000.0 * 3600) m_frameTime = std::llround(frameTime);
  }
  if (m_options) m_options->ReadElement(element);
  return 0;
}
