/*
 * Replaces an owned string with a heap copy, made before the delete so text may equal *target.
 */
#include <Settings/WideString.h>

#include <cwchar>

void AssignWideString(LPWSTR* target, LPCWSTR text) {
  if (!target) return;
  LPWSTR copy = nullptr;
  if (text) {
    size_t length = std::wcslen(text);
    copy = new WCHAR[length + 1]();
    std::wmemcpy(copy, text, length);
  }
  delete[] *target;
  *target = copy;
}
