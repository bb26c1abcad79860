// The stream's "Source" element of the project file.
#include <Rendering/VideoTextureStream.h>

#include <Runtime/XmlHelpers.h>
#include <Win32/PathApi.h>

#include "../ElementHelpers.h"

#include <algorithm>
#include <cmath>
#include <cwctype>
#include <vector>

namespace {

// Indexed by m_kind. The empty entry at 0 only keeps the indices aligned: WriteElement clamps to 1
// to 3, so a kind of 0 is written as Video.
const wchar_t* const kTypes[] = {L"", L"Video", L"ChromaKey", L"Overlay"};
// Indexed by m_aspectType, 0 to 4. ReadElement keeps its own table of lower-case names, so a new
// entry here has to be added there too.
const wchar_t* const kNodes[] = {L"None", L"4x3", L"16x9", L"16x9CW90", L"16x9CCW90"};
const wchar_t* const kCropModes[] = {L"None", L"Stretch", L"Crop"};

std::wstring Lower(LPCWSTR text) {
  std::wstring lower(text ? text : L"");
  for (wchar_t& c : lower) c = wchar_t(std::towlower(c));
  return lower;
}

// The attribute's text, lower-cased; false when it is missing.
bool LowerAttribute(IXMLDOMElement* element, LPCWSTR name, std::wstring* text) {
  LPWSTR value = nullptr;
  // The helper hands over an array that must be freed with delete[]. On false the caller's text
  // stays as it was.
  if (!XmlGetAttribute(element, name, &value) || !value) return false;
  *text = Lower(value);
  delete[] value;
  return true;
}

// Folder part with forward slashes and a closing slash: C:\Shows\a.xml gives C:/Shows/. A bare
// file name gives an empty folder, so a path appended to it stays relative.
std::wstring FolderOf(LPCWSTR path) {
  std::wstring folder(path);
  std::replace(folder.begin(), folder.end(), L'\\', L'/');
  const size_t slash = folder.rfind(L'/');
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

std::string Narrow(LPCWSTR text) { return rendering::Utf8FromWide(text); }

}  // namespace

void CVideoTextureStream::GetCropPercentages(RECT* percentages) {
  // The four sides are copied out under the lock, so callers work on their own rectangle and do
  // not hold the lock while they write XML.
  EnterCriticalSection(&m_cropLock);
  *percentages = m_cropPercentages;
  LeaveCriticalSection(&m_cropLock);
}

// Fails only when the Source element cannot be made. A child element that cannot be appended is
// left out and the call still returns S_OK.
HRESULT CVideoTextureStream::WriteElement(LPCWSTR projectPath, IXMLDOMDocument* document, IXMLDOMElement* parent) {
  IXMLDOMElement* source = rendering::OwnElement(document, parent, L"Source");
  if (!source) return E_FAIL;
  SetStringAttribute(document, source, L"Type", kTypes[std::clamp(m_kind, 1, 3)]);
  // An aspect outside 0 to 4 writes no Node attribute, and reading such a file back leaves the
  // reader's aspect unchanged.
  if (m_aspectType >= 0 && m_aspectType <= 4) SetStringAttribute(document, source, L"Node", kNodes[m_aspectType]);
  SetIntAttribute(document, source, L"Volume", m_volume);

  if (IXMLDOMElement* file = AppendElement(document, L"File", source)) {
    BSTR text = SysAllocString(m_mediaPath.c_str());
    file->put_text(text);
    SysFreeString(text);
    if (projectPath && *projectPath && !m_mediaPath.empty()) {
      // Zero attributes make both paths count as files, so the project's own name is dropped
      // first: from C:\Shows\a.xml to C:\Media\b.avi gives ..\Media\b.avi. Paths without a common
      // root, such as two drives, get no RelPath, and the full path in the element's text has to
      // do.
      std::vector<WCHAR> relative(MAX_PATH + 1);
      if (PathRelativePathToW(relative.data(), projectPath, 0, m_mediaPath.c_str(), 0) &&
          !rendering::SameTextIgnoringCase(relative.data(), m_mediaPath.c_str()))
        SetStringAttribute(document, file, L"RelPath", relative.data());
    }
    SetStringAttribute(document, file, L"Name", rendering::WideFromUtf8(m_name).c_str());
    SetStringAttribute(document, file, L"Texture", rendering::WideFromUtf8(m_textureName).c_str());
    file->Release();
  }
  RECT crop;
  GetCropPercentages(&crop);
  if (IXMLDOMElement* element = AppendElement(document, L"Crop", source)) {
    SetStringAttribute(document, element, L"Mode", kCropModes[std::clamp(m_cropMode, 0, 2)]);
    SetIntAttribute(document, element, L"Left", crop.left);
    SetIntAttribute(document, element, L"Right", crop.right);
    SetIntAttribute(document, element, L"Top", crop.top);
    SetIntAttribute(document, element, L"Bottom", crop.bottom);
    element->Release();
  }
  if (IXMLDOMElement* element = AppendElement(document, L"View", source)) {
    SetDoubleAttribute(document, element, L"Scale", m_scale);
    element->Release();
  }
  if (IXMLDOMElement* element = AppendElement(document, L"Trim", source)) {
    // 0 reads back for an unset time: both are written as the unset value, so the file stays the same.
    SetDoubleAttribute(document, element, L"Start", (m_trimStart > 0 ? m_trimStart : -1) / 10000000.0);
    // Times are held in units of 100 ns and written in seconds: 25000000 becomes 2.5.
    SetDoubleAttribute(document, element, L"Stop", (m_trimStop > 0 ? m_trimStop : -1) / 10000000.0);
    SetBoolAttribute(document, element, L"Loop", m_loop);
    element->Release();
  }
  CColorsInfo colors = CopyColors();
  colors.WriteElement(document, source);
  source->Release();
  return S_OK;
}

// File with its Name and Texture is required; Crop, View, Trim and the colours are optional.
// Values are stored as they are read, so aspect, volume and media path may already have changed
// when E_FAIL comes back.
HRESULT CVideoTextureStream::ReadElement(LPCWSTR projectPath, IXMLDOMElement* element) {
  if (!element || !IsElementNamed(element, L"Source")) return E_FAIL;
  std::wstring text;
  if (LowerAttribute(element, L"Node", &text)) {
    // Two extra spellings are accepted: 4x3rot90 reads as 3 and is written back as 16x9CW90. An
    // unknown name matches nothing and keeps the current aspect.
    const std::pair<const wchar_t*, int> nodes[] = {{L"none", 0},     {L"4x3", 1},       {L"16x9", 2},
                                                    {L"4x3rot90", 3}, {L"16x9cw90", 3},  {L"16x9rot90", 4},
                                                    {L"16x9ccw90", 4}};
    for (const auto& node : nodes)
      if (text == node.first) m_aspectType = node.second;
  }
  int volume = 0;
  if (XmlGetAttributeInt(L"Volume", &volume, element)) SetVolume(volume);

  IXMLDOMElement* file = XmlFindChild(element, L"File");
  if (!file) return E_FAIL;
  bool found = false;
  LPWSTR relative = nullptr;
  // The path relative to the project is tried first, so a project moved together with its media
  // finds the files at their new place.
  if (projectPath && *projectPath && XmlGetAttribute(file, L"RelPath", &relative) && relative && *relative) {
    std::wstring path = FolderOf(projectPath) + relative;
    std::replace(path.begin(), path.end(), L'\\', L'/');
    std::vector<WCHAR> canonical(path.size() + MAX_PATH + 1);
    // PathCanonicalizeW is limited to MAX_PATH characters; a longer or refused path is tried as it
    // stands.
    if (path.size() < MAX_PATH && PathCanonicalizeW(canonical.data(), path.c_str())) path = canonical.data();
    if (PathFileExistsW(path.c_str())) {
      m_mediaPath = path;
      found = true;
    }
  }
  delete[] relative;
  if (!found) {
    // The full path is taken without checking that the file exists, so a project with missing
    // media keeps the path it names.
    BSTR full = nullptr;
    if (FAILED(file->get_text(&full)) || !full) {
      file->Release();
      return E_FAIL;
    }
    m_mediaPath = full;
    std::replace(m_mediaPath.begin(), m_mediaPath.end(), L'\\', L'/');
    SysFreeString(full);
  }
  // The graph plays the file found.
  SetFileName(m_mediaPath.c_str());
  LPWSTR name = nullptr, texture = nullptr;
  // Texture is asked for only when Name was found. Both pointers start as null, so the deletes
  // below hold for every outcome.
  const bool named = XmlGetAttribute(file, L"Name", &name) && name && XmlGetAttribute(file, L"Texture", &texture) && texture;
  if (named) {
    m_name = Narrow(name);
    m_textureName = Narrow(texture);
  }
  delete[] name;
  delete[] texture;
  file->Release();
  if (!named) return E_FAIL;

  if (IXMLDOMElement* crop = XmlFindChild(element, L"Crop")) {
    if (LowerAttribute(crop, L"Mode", &text)) {
      for (int mode = 0; mode < 3; ++mode)
        if (text == Lower(kCropModes[mode])) m_cropMode = mode;
    }
    // Starts from the present percentages, so a side missing in the file keeps its value.
    RECT p;
    GetCropPercentages(&p);
    int value = 0;
    if (XmlGetAttributeInt(L"Left", &value, crop)) p.left = value;
    if (XmlGetAttributeInt(L"Top", &value, crop)) p.top = value;
    if (XmlGetAttributeInt(L"Right", &value, crop)) p.right = value;
    if (XmlGetAttributeInt(L"Bottom", &value, crop)) p.bottom = value;
    SetCropRect(&p);
    crop->Release();
  } else {
    SetCropRect(nullptr);
  }
  if (IXMLDOMElement* view = XmlFindChild(element, L"View")) {
    double scale = 1.0;
    // A View without Scale resets the scale to 1, whereas a missing View keeps the current one.
    m_scale = XmlGetAttributeDouble(L"Scale", &scale, view) ? float(scale) : 1.0f;
    view->Release();
  }
  if (IXMLDOMElement* trim = XmlFindChild(element, L"Trim")) {
    // A Trim element replaces all three values, so an attribute it lacks means unset, or no loop.
    // Without the element the present trim stays.
    m_trimStart = m_trimStop = -1;
    m_loop = false;
    double seconds = 0;
    if (XmlGetAttributeDouble(L"Start", &seconds, trim)) m_trimStart = REFERENCE_TIME(seconds * 10000000.0);
    if (XmlGetAttributeDouble(L"Stop", &seconds, trim)) m_trimStop = REFERENCE_TIME(seconds * 10000000.0);
    bool loop = false;
    if (XmlGetAttributeBool(L"Loop", &loop, trim)) m_loop = loop;
    trim->Release();
  }
  CColorsInfo colors;
  // The colours are looked up from the Source element itself. If they cannot be read the current
  // ones stay and the stream still loads.
  if (SUCCEEDED(colors.ReadElement(element))) SetColors(&colors);
  return S_OK;
}
