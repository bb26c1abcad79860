// CString::LoadString: the string table of the window layer.
#include <Mfc/AfxGlobals.h>
#include <Mfc/CStringT.h>

#include <vector>

namespace mfc_detail {

// LoadStringW cuts long text silently, so a result that fills the buffer (255 of 256) is retried
// with four times the size. On false, text is unchanged; an empty string also gives false.
bool LoadResourceString(HINSTANCE module, UINT id, std::wstring& text) {
  if (!module) module = AfxGetResourceHandle();
  for (int size = 256; size <= (1 << 20); size *= 4) {
    std::vector<wchar_t> buffer(static_cast<size_t>(size));
    int n = ::LoadStringW(module, id, buffer.data(), size);
    if (n <= 0) return false;
    if (n < size - 1) {
      text.assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
  }
  return false;
}

}  // namespace mfc_detail
