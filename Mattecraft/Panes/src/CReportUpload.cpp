/*
 * Wraps a file post so that its callbacks land in plain function objects: AddReport fills in the
 * header and files, and Start begins the transfer.
 */
#include "CReportUpload.h"

#include <Recovery/BugReport.h>
#include <Recovery/PostFile.h>

namespace {

class CHandlersCallback : public CProgressCallback {
 public:
  explicit CHandlersCallback(UploadHandlers handlers) : m_handlers(std::move(handlers)) {}
  void SetProgress(int percent) override {
    // Each handler is optional; an empty one is skipped, since calling an empty std::function
    // throws.
    if (m_handlers.progress) m_handlers.progress(percent);
  }
  void OnDone() override {
    if (m_handlers.done) m_handlers.done();
  }
  void OnError(HRESULT hr) override {
    if (m_handlers.error) m_handlers.error(hr);
  }

 private:
  UploadHandlers m_handlers;
};

}  // namespace

struct CReportUpload::Impl {
  Impl(LPCWSTR url, UploadHandlers handlers) : callback(std::move(handlers)), post(url) {
    post.SetCallback(&callback);
  }
  // Must stay declared before post, which is given its address: members are destroyed in reverse
  // order, so the callback outlives the post.
  CHandlersCallback callback;
  CPostFile post;
};

CReportUpload::CReportUpload(LPCWSTR url, UploadHandlers handlers)
    : m_impl(std::make_unique<Impl>(url, std::move(handlers))) {}

// Stops the post without notice before m_impl and its callback are destroyed.
CReportUpload::~CReportUpload() { m_impl->post.Stop(FALSE); }

void CReportUpload::AddReport(const CBugReport& report) {
  m_impl->post.Headers().Add(L"ID", report.GetReportID());
  const CFilesList& files = report.GetFiles();
  for (int i = 0; i < files.GetCount(); ++i) m_impl->post.Files().Add(files.GetAt(i));
}

HRESULT CReportUpload::Start() { return m_impl->post.Start(); }

HRESULT CReportUpload::Stop(BOOL notify) { return m_impl->post.Stop(notify); }
