// The MCSamples engine: the content list with its sample records, installation of samples, their
// images and zip extraction.
#pragma once

#include <Content/CContentService.h>
#include <GdiPlus/GdiPlus.h>

#include <vector>

// Declares the samples engine on top of CContentService, which supplies callback handles, worker
// threads, downloads and link resolution. The HANDLE parameters take a handle made by the base's
// CreateCallback. RunOperation, CopyRecord and ReleaseRecord are hooks for the base: it copies a
// record into the handle's block when an operation starts and releases it when the worker ends or
// the handle is freed. Private parts and images have separate block tables, so a pointer from a
// caller can be looked up without being read.
class CSamplesDownloader : public CContentService {
 public:
  CSamplesDownloader();
  ~CSamplesDownloader() override;

  // A record whose private part this engine made and has not freed.
  bool IsOwnRecord(const SAMPLE_INFO* record) const;

  HRESULT GetSamplesList(SAMPLE_INFO* records, int* count, HANDLE handle);
  HRESULT CopySample(const SAMPLE_INFO* source, SAMPLE_INFO* target);
  HRESULT FreeSample(SAMPLE_INFO* record);
  HRESULT GetSoftwareVersion(wchar_t* buffer, int* size);
  HRESULT FindSample(const wchar_t* key, bool byId, SAMPLE_INFO* result);
  HRESULT CanInstall(const SAMPLE_INFO* record) const;
  HRESULT InstallSample(SAMPLE_INFO* record, const wchar_t* folder, HANDLE handle);
  HRESULT InstallAutoContent(const wchar_t* folder, HANDLE handle);
  HRESULT ZipExtract(const wchar_t* archive, const wchar_t* folder, HANDLE handle);
  HRESULT DisplaySampleImage(const SAMPLE_INFO* record, HWND window);
  HRESULT SaveSampleImageToFile(const SAMPLE_INFO* record, const wchar_t* file);
  HRESULT SaveSampleImageToStream(const SAMPLE_INFO* record, IStream* stream);

  HRESULT LoadContentList(HANDLE handle);
  HRESULT ReadSampleElement(IXMLDOMElement* element, SAMPLE_INFO* record);

 protected:
  // Called by the base on the worker thread, after the block has received its code, folder and
  // record.
  HRESULT RunOperation(CALLBACK_INFO* info) override;
  HRESULT CopyRecord(SAMPLE_INFO* target, const SAMPLE_INFO* source) override;
  void ReleaseRecord(SAMPLE_INFO* record) override;

 private:
  SAMPLE_PRIVATE_INFO* NewPrivate();
  HRESULT InstallSampleInline(SAMPLE_INFO* record, const wchar_t* folder, HANDLE handle);
  HRESULT InstallAutoContentInline(const wchar_t* folder, HANDLE handle);
  HRESULT EnsureList();
  void ProbeLink(SAMPLE_INFO* record);
  void* ReadImage(const wchar_t* text);
  static int FindPngEncoder(CLSID* clsid);

  ULONG_PTR m_gdiplusToken;
  Gdiplus::GdiplusStartupOutput m_gdiplusOutput;
  ULONG_PTR m_notificationToken;
  CBlockTable m_privateTable;
  CBlockTable m_imageTable;
  std::vector<SAMPLE_INFO*> m_samples;
};
