// A logger that keeps its messages as Event elements of an XML document and keeps its file a
// complete copy of that document after every message.
#pragma once

#include <Com/Atl.h>
#include <Log/FileLogImpl.h>
#include <Log/XmlLogFile.h>
#include <MsXml/MsXml.h>
#include <Runtime/SeriallizeBase.h>

#include <string>
#include <vector>

class CXmlLog : public CFileLogImpl,
                public IFileLogImpl<CXmlLog, IXmlLog>,
                public ILogCallbackImpl<CXmlLog>,
                public CSeriallizeBase,
                public CComObjectRootEx<CComMultiThreadModel> {
 public:
  CXmlLog();
  ~CXmlLog() override;

  BEGIN_COM_MAP(CXmlLog)
    COM_INTERFACE_ENTRY(IXmlLog)
    COM_INTERFACE_ENTRY(IFileLog)
    COM_INTERFACE_ENTRY(ILogger)
    COM_INTERFACE_ENTRY(ILog)
    COM_INTERFACE_ENTRY(ILogCallback)
  END_COM_MAP()

  // False also when the document could not be built.
  HRESULT GetEnabled(VARIANT_BOOL* enabled) override;
  // Appends one Event with the selected fields and saves.
  HRESULT Write(ILogMessage* message) override;
  void CloseFile(LPCWSTR fileName) override;
  // Copies the Events into the given root element, so that the persisted-object save writes the log.
  HRESULT WriteElement(IXMLDOMDocument* document, IXMLDOMElement* element) override;
  // Brings the file up to date: the first save after a file change (or after a failed one) writes
  // the whole document; later ones add the new Events before the closing root tag.
  virtual HRESULT Save();

  STDMETHOD(GetIndent)(VARIANT_BOOL* indent) override;
  STDMETHOD(SetIndent)(VARIANT_BOOL indent) override;

 private:
  HRESULT SaveAll();
  HRESULT SaveNewEvents();
  // The document as the persisted-object save writes it: through the indenting transform when the
  // indent flag is set, else (or when the transform fails) as the DOM serialises it.
  HRESULT Serialize(IXMLDOMDocument* document, std::string* bytes, bool* indented);
  std::string RootName() const;

  IXMLDOMDocument* m_document;
  IXMLDOMElement* m_root;
  IXMLDOMDocument* m_stylesheet;
  // Events of the document that are not in the file yet.
  std::vector<IXMLDOMElement*> m_unsaved;
  CXmlLogFile m_file;
  bool m_fileIndented;
};
