// The thumbnail handler of project and scene files: the picture stored in the document's "Thumbnail"
// element (a picture file next to the document named by "File", else Base64 text), fitted into
// 640 x 480 with a badge in the bottom-right corner. Serves IThumbnailProvider, initialised from a
// file or a stream, and IExtractImage2, initialised through IPersistFile.
#pragma once

#include <Com/Atl.h>
#include <Com/Persist.h>
#include <MCShell/MCShell.h>
#include <MsXml/MsXml.h>
#include <Shell/ThumbCache.h>

#include <string>

#include "Resource.h"

class CMCThumbnailProvider : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CMCThumbnailProvider, &CLSID_ThumbnailProvider>,
                             public IThumbnailProvider,
                             public IInitializeWithFile,
                             public IInitializeWithStream,
                             public IExtractImage2,
                             public IPersistFile {
 public:
  CMCThumbnailProvider();
  virtual ~CMCThumbnailProvider();

  DECLARE_REGISTRY_RESOURCEID(IDR_THUMBNAILPROVIDER)

  BEGIN_COM_MAP(CMCThumbnailProvider)
  COM_INTERFACE_ENTRY(IThumbnailProvider)
  COM_INTERFACE_ENTRY(IInitializeWithFile)
  COM_INTERFACE_ENTRY(IInitializeWithStream)
  COM_INTERFACE_ENTRY(IExtractImage2)
  COM_INTERFACE_ENTRY(IExtractImage)
  COM_INTERFACE_ENTRY(IPersistFile)
  COM_INTERFACE_ENTRY(IPersist)
  END_COM_MAP()

  // IThumbnailProvider: cx is not used; the picture is at most 640 x 480.
  STDMETHOD(GetThumbnail)(UINT cx, HBITMAP* phbmp, WTS_ALPHATYPE* pdwAlpha) override;

  // IInitializeWithFile, IInitializeWithStream: once; a second time answers
  // HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED).
  STDMETHOD(Initialize)(LPCWSTR pszFilePath, DWORD grfMode) override;
  STDMETHOD(Initialize)(IStream* pstream, DWORD grfMode) override;

  // IExtractImage2
  STDMETHOD(GetLocation)(LPWSTR pszPathBuffer, DWORD cch, DWORD* pdwPriority, const SIZE* prgSize,
                         DWORD dwRecClrDepth, DWORD* pdwFlags) override;
  STDMETHOD(Extract)(HBITMAP* phBmpImage) override;
  STDMETHOD(GetDateStamp)(FILETIME* pDateStamp) override;

  // IPersistFile
  STDMETHOD(GetClassID)(CLSID* pClassID) override;
  STDMETHOD(IsDirty)() override;
  STDMETHOD(Load)(LPCOLESTR pszFileName, DWORD dwMode) override;
  STDMETHOD(Save)(LPCOLESTR pszFileName, BOOL fRemember) override;
  STDMETHOD(SaveCompleted)(LPCOLESTR pszFileName) override;
  STDMETHOD(GetCurFile)(LPOLESTR* ppszFileName) override;

 private:
  // The last child element of the root named exactly "Thumbnail", with a reference; null without one.
  IXMLDOMElement* FindThumbnailElement(bool* isProject);
  // The picture file that "File" names, when it may be read: only a file inside the document's folder.
  std::wstring PictureFilePath(const std::wstring& file) const;
  void ReleaseDocument();

  IXMLDOMDocument* m_document;
  LPWSTR m_path;
};
