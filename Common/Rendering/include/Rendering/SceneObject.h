// An object of the virtual set the operator can show, hide, scale and animate (an entity of the scene, or a
// mesh the operator added), matched to its OGRE entity by name; and the list of them.
#pragma once

#include <DirectShow/BaseClasses/CGenericList.h>
#include <Runtime/SeriallizeBase.h>

namespace Ogre {
class Entity;
}

class CSceneObject : public CSeriallizeBase {
 public:
  CSceneObject();
  ~CSceneObject() override;
  CSceneObject(const CSceneObject&) = delete;
  CSceneObject& operator=(const CSceneObject&) = delete;

  // Writes nothing for an object without a name.
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* parent) override;
  // Non-zero unless the element is an "Object" that names the object.
  HRESULT ReadElement(IXMLDOMElement* element) override;

  void SetName(LPCWSTR text);
  void SetMeshPath(LPCWSTR text);
  // The text in the program's code page, compared with Name ignoring case.
  bool IsNamedAnsi(LPCSTR text) const;

  LPWSTR Name = nullptr;
  INT Visible = 0;
  Ogre::Entity* Entity = nullptr;  // not owned
  LPWSTR MeshPath = nullptr;       // only for meshes the operator added
  double Scale = 1.0;
};

class CObjectsList : public CSeriallizeBase, public CGenericList<CSceneObject> {
 public:
  CObjectsList();
  ~CObjectsList() override;

  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* parent) override;
  // Replaces the whole list when the node holds "Objects"; keeps it otherwise.
  HRESULT ReadElement(IXMLDOMElement* node) override;
  virtual void Clear();

  CSceneObject* Find(LPCWSTR name) const;
  int IndexOf(LPCWSTR name) const;
  CSceneObject* FindByAnsiName(LPCSTR name) const;
  CSceneObject* GetAt(int index) const;
  // Unlinks without deleting.
  CSceneObject* RemoveAt(int index);
  bool Remove(CSceneObject* object);
};
