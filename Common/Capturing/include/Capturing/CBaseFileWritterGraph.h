// The rendering graph of outputs that write a file: the output path, the capture graph builder the
// recording graphs connect with, the holder of the filter that writes (or names) the file, a hook
// to configure that writer once the graph is built, and the output settings in project files.
#pragma once

#include <Capturing/CBaseRenderingGraph.h>

#include <mutex>
#include <string>

// Pictures larger than this on a side are refused when read.
constexpr int kMaxOutputSide = 16384;

class CBaseFileWritterGraph : public CBaseRenderingGraph {
 public:
  explicit CBaseFileWritterGraph(IDirect3DProvider* provider);
  ~CBaseFileWritterGraph() override;

  HRESULT FreeGraph() override;
  // Configures the writer first; its failure is returned unchanged.
  HRESULT AttachControls() override;
  // Writes "File" (with "RelPath" against the project file), "Width", "Height", "FPS",
  // "AvgFrameTime" and the options into element.
  HRESULT Save(LPCWSTR projectPath, IXMLDOMDocument* document, IXMLDOMElement* element) override;
  // Reads them back; values no output can have are refused and leave the setting as it was.
  HRESULT Load(LPCWSTR projectPath, IXMLDOMElement* element) override;
  // Runs after the graph is connected; nothing here.
  virtual HRESULT ConfigureWriter();

  // Stores a copy of the path (null clears it).
  void SetFileName(LPCWSTR path);
  LPCWSTR GetFileName() const { return m_fileName; }

  // An existing file is kept until the new recording has delivered its first picture: the writer writes
  // beside it under another name, which replaces it then (or at the stop); a recording that delivered no
  // picture is deleted and leaves the old file.
  HRESULT Start() override;
  HRESULT Stop() override;

 protected:
  // The name the writer writes to.
  LPCWSTR WriterFileName() const { return m_writingName.empty() ? m_fileName : m_writingName.c_str(); }
  // False for outputs whose path is not one file replaced whole.
  virtual bool WritesOneFile() const { return true; }
  void OnFirstPictureDelivered() override;

  ICaptureGraphBuilder2* m_captureBuilder;
  LPWSTR m_fileName;
  DSFilterBase* m_writer;

 private:
  // Puts the new file in the old one's place (once).
  void ReplaceOldFile();
  std::mutex m_nameLock;
  std::wstring m_writingName;
  bool m_replaced = false;
};
