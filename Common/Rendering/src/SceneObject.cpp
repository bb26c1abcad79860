/*
 * Keeps scene objects, each with a name, mesh path, visibility and scale, and saves them to and
 * restores them from XML elements. The list owns its objects and gives each its base path before
 * reading or writing, since relative mesh paths start from there. Reading builds new objects and
 * drops those that end up without a name. Name lookups walk from the head ignoring case, so the
 * first match wins.
 */
#include <Rendering/SceneObject.h>

#include <cmath>
#include <limits>

#include "ElementHelpers.h"

#include <string>
#include <vector>

namespace {

// Gives the folder of a file path with a separator at its end, so a relative path can be appended:
// C:\a\b.xml becomes C:\a/. Paths of MAX_PATH characters or more are cut by the copy.
std::wstring FolderOf(LPCWSTR path) {
  std::vector<WCHAR> folder(MAX_PATH + 1, 0);
  lstrcpynW(folder.data(), path, MAX_PATH);
  PathRemoveFileSpecW(folder.data());
  std::wstring text(folder.data());
  if (!text.empty() && text.back() != L'/' && text.back() != L'\\') text += L'/';
  return text;
}

}  // namespace

CSceneObject::CSceneObject() { CSeriallizeBase::SetName(L"Object"); }

CSceneObject::~CSceneObject() {
  delete[] Name;
  delete[] MeshPath;
}

void CSceneObject::SetName(LPCWSTR text) {
  // Copied before the old text is freed, so the argument may be Name itself.
  LPWSTR copy = rendering::CopyText(text);
  delete[] Name;
  Name = copy;
}

void CSceneObject::SetMeshPath(LPCWSTR text) {
  LPWSTR copy = rendering::CopyText(text);
  delete[] MeshPath;
  MeshPath = copy;
}

bool CSceneObject::IsNamedAnsi(LPCSTR text) const {
  // No text matches only an object that has no name.
  if (!text) return !Name;
  // Passing -1 counts the terminator too, so the converted text ends with a null.
  const int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (length <= 0) return false;
  std::vector<WCHAR> wide(static_cast<size_t>(length));
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
  return Name && rendering::SameTextIgnoringCase(Name, wide.data());
}

HRESULT CSceneObject::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* parent) {
  // A nameless object is skipped and still counts as success, as ReadElement would reject it.
  if (!Name) return S_OK;
  IXMLDOMElement* element = nullptr;
  if (parent && IsElementNamed(parent, L"Object")) {
    element = rendering::OwnElement(document, parent, L"Object");
  } else {
    element = AppendElement(document, L"Object", parent);
    if (element) {
      BSTR lineBreak = SysAllocString(L"\n");
      element->put_text(lineBreak);
      SysFreeString(lineBreak);
    }
  }
  if (!element) return E_FAIL;
  SetStringAttribute(document, element, L"Name", Name);
  SetBoolAttribute(document, element, L"Visible", Visible != 0);
  SetDoubleAttribute(document, element, L"Scale", Scale);
  if (MeshPath) {
    if (IXMLDOMElement* mesh = AppendElement(document, L"Mesh", element)) {
      SetStringAttribute(document, mesh, L"Path", MeshPath);
      WCHAR relative[MAX_PATH + 1] = {0};
      // RelPath is an extra beside the absolute path; the call fails when the two paths share no
      // root, and then Path stands alone.
      if (m_basePath && PathRelativePathToW(relative, m_basePath, 0, MeshPath, 0) &&
          !rendering::SameTextIgnoringCase(relative, MeshPath))
        SetStringAttribute(document, mesh, L"RelPath", relative);
      mesh->Release();
    }
  }
  element->Release();
  return S_OK;
}

HRESULT CSceneObject::ReadElement(IXMLDOMElement* element) {
  if (!element || !IsElementNamed(element, L"Object")) return E_FAIL;
  // Start from the defaults, so an object that is read again keeps no old name, mesh or scale.
  SetName(nullptr);
  SetMeshPath(nullptr);
  Scale = 1.0;
  LPWSTR text = nullptr;
  if (XmlGetAttribute(element, L"Name", &text) && text) {
    delete[] Name;
    // The buffer is taken over without a copy; Name frees it with delete[] later.
    Name = text;
  }
  bool visible = false;
  if (XmlGetAttributeBool(L"Visible", &visible, element)) Visible = visible ? 1 : 0;
  double scale = 0;
  // A scale no node can take (not a number, or beyond float) leaves the default.
  if (XmlGetAttributeDouble(L"Scale", &scale, element) && std::isfinite(scale) &&
      std::fabs(scale) <= std::numeric_limits<float>::max())
    Scale = scale;

  // The buffer belongs to Name now, so this pointer must no longer lead to it.
  text = nullptr;
  if (XmlGetAttribute(element, L"Mesh", &text)) {
    if (text && *text) SetMeshPath(text);
    delete[] text;
  } else if (IXMLDOMElement* mesh = rendering::ElementToRead(element, L"Mesh")) {
    LPWSTR relative = nullptr;
    // The relative path is tried first, so files moved together with their meshes still find them.
    // It counts only if the file exists.
    if (m_basePath && XmlGetAttribute(mesh, L"RelPath", &relative) && relative) {
      const std::wstring joined = FolderOf(m_basePath) + relative;
      WCHAR canonical[MAX_PATH + 1] = {0};
      const std::wstring candidate = PathCanonicalizeW(canonical, joined.c_str()) ? canonical : joined;
      if (PathFileExistsW(candidate.c_str())) SetMeshPath(candidate.c_str());
    }
    delete[] relative;
    LPWSTR absolute = nullptr;
    // Reached with MeshPath set when the relative path was found; the absolute one is then left
    // unread.
    if (!MeshPath && XmlGetAttribute(mesh, L"Path", &absolute) && absolute && *absolute) SetMeshPath(absolute);
    delete[] absolute;
    mesh->Release();
  }
  return Name ? S_OK : E_FAIL;
}

CObjectsList::CObjectsList() { SetName(L"Objects"); }

CObjectsList::~CObjectsList() { Clear(); }

void CObjectsList::Clear() {
  while (GetCount() > 0) delete RemoveHead();
}

HRESULT CObjectsList::WriteElement(IXMLDOMDocument* document, IXMLDOMElement* parent) {
  IXMLDOMElement* element = rendering::OwnElement(document, parent, L"Objects");
  if (!element) return E_FAIL;
  for (POSITION position = GetHeadPosition(); position;) {
    CSceneObject* object = GetNext(position);
    object->SetBasePath(m_basePath);
    object->WriteElement(document, element);
  }
  element->Release();
  return S_OK;
}

HRESULT CObjectsList::ReadElement(IXMLDOMElement* node) {
  IXMLDOMElement* element = rendering::ElementToRead(node, L"Objects");
  // With no Objects element the present list stays as it is and the read succeeds; Clear runs only
  // once there is something to read.
  if (!element) return S_OK;
  Clear();
  rendering::ForEachChildElement(element, [&](IXMLDOMElement* child) {
    CSceneObject* object = new CSceneObject;
    object->SetBasePath(m_basePath);
    if (FAILED(object->ReadElement(child)))
      delete object;
    else
      AddTail(object);
  });
  element->Release();
  return S_OK;
}

CSceneObject* CObjectsList::Find(LPCWSTR name) const {
  for (POSITION position = GetHeadPosition(); position;) {
    CSceneObject* object = GetNext(position);
    if (rendering::SameTextIgnoringCase(object->Name, name)) return object;
  }
  return nullptr;
}

int CObjectsList::IndexOf(LPCWSTR name) const {
  int index = 0;
  for (POSITION position = GetHeadPosition(); position; ++index) {
    if (rendering::SameTextIgnoringCase(GetNext(position)->Name, name)) return index;
  }
  return -1;
}

CSceneObject* CObjectsList::FindByAnsiName(LPCSTR name) const {
  for (POSITION position = GetHeadPosition(); position;) {
    CSceneObject* object = GetNext(position);
    if (object->IsNamedAnsi(name)) return object;
  }
  return nullptr;
}

CSceneObject* CObjectsList::GetAt(int index) const {
  if (index < 0) return nullptr;
  int i = 0;
  for (POSITION position = GetHeadPosition(); position; ++i) {
    CSceneObject* object = GetNext(position);
    if (i == index) return object;
  }
  return nullptr;
}

// Unlinks the object without deleting it, so the caller owns the result. An index out of range
// gives null.
CSceneObject* CObjectsList::RemoveAt(int index) {
  if (index < 0) return nullptr;
  int i = 0;
  for (POSITION position = GetHeadPosition(); position; ++i) {
    // GetNext moves position on, so the node to remove must be remembered first.
    POSITION here = position;
    GetNext(position);
    if (i == index) return CGenericList<CSceneObject>::Remove(here);
  }
  return nullptr;
}

// Removes the first object with the same name, which need not be the one passed, and does not
// delete it.
bool CObjectsList::Remove(CSceneObject* object) {
  if (!object) return false;
  for (POSITION position = GetHeadPosition(); position;) {
    POSITION here = position;
    if (rendering::SameTextIgnoringCase(GetNext(position)->Name, object->Name)) {
      // The qualified name is needed because this class's own Remove hides the base's, which takes
      // a position.
      CGenericList<CSceneObject>::Remove(here);
      return true;
    }
  }
  return false;
}
