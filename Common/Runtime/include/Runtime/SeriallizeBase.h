// Base of every object stored in a file: the object writes itself into one XML element and reads
// itself back from it; the base writes and reads whole files through the DOM.
#pragma once

#include <MsXml/MsXml.h>

class CSeriallizeBase {
 public:
  CSeriallizeBase();
  CSeriallizeBase(const CSeriallizeBase&) = delete;
  CSeriallizeBase& operator=(const CSeriallizeBase&) = delete;

  // Writes the object into element (when IsElementNamed(element, own name)) or into a new child
  // element of its own name. The base writes nothing.
  virtual HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element);
  // Writes the file: root element of the object's name ("root" without one), the declaration
  // version "1.0" encoding "UTF-8", indented when the indent flag is set. The file is replaced only
  // when the whole document was written: a failure leaves the old file as it was.
  virtual HRESULT Save(LPCWSTR path);
  // Reads the object from its element. The base reads nothing.
  virtual HRESULT ReadElement(IXMLDOMElement* element);
  // Reads the file: S_FALSE when it is missing or malformed (nothing is read), E_INVALIDARG when
  // the root element's name differs from the object's (case-sensitive), else ReadElement's result.
  virtual HRESULT Load(LPCWSTR path);
  virtual ~CSeriallizeBase();

  // Replaces the element name by a copy of name (null: no name).
  void SetName(LPCWSTR name);
  // Replaces the base path (the file being saved or loaded) by a copy of path (null: none).
  void SetBasePath(LPCWSTR path);
  LPCWSTR GetName() const { return m_name; }
  LPCWSTR GetBasePath() const { return m_basePath; }

 protected:
  // Element name, owned; null when the object has none.
  LPWSTR m_name;
  // 1: files are written through the indenting transform.
  LONG m_indent;
  // The file being saved or loaded, owned; set during Save and Load or by a parent through SetBasePath.
  LPWSTR m_basePath;
};
