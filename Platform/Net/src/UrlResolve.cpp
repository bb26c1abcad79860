/*
 * Splits URLs into scheme, authority, path, query and fragment, chooses each part from the
 * reference or the base, and joins the choice again. ResolveUrl sends both texts through Split,
 * cleans the paths with RemoveDotSegments and builds the result with Join. Escapes are neither
 * decoded nor added.
 */
#include "UrlResolve.h"

#include <cwctype>
#include <vector>

namespace {

struct Parts {
  std::wstring scheme, authority, path, query, fragment;
  // These tell an empty part from a missing one: "a?" keeps its '?' when joined, "a" gets none.
  bool hasAuthority = false, hasQuery = false, hasFragment = false;
};

Parts Split(std::wstring url) {
  Parts parts;
  // The order matters: a fragment may contain '?', and a query may contain ':' or "//", so both
  // are cut off before scheme and authority are looked for.
  size_t hash = url.find(L'#');
  if (hash != std::wstring::npos) {
    parts.fragment = url.substr(hash + 1);
    parts.hasFragment = true;
    url.resize(hash);
  }
  size_t question = url.find(L'?');
  if (question != std::wstring::npos) {
    parts.query = url.substr(question + 1);
    parts.hasQuery = true;
    url.resize(question);
  }
  parts.scheme = UrlSchemeOf(url);
  if (!parts.scheme.empty()) url.erase(0, parts.scheme.size() + 1);
  if (url.compare(0, 2, L"//") == 0) {
    size_t slash = url.find(L'/', 2);
    if (slash == std::wstring::npos) slash = url.size();
    parts.authority = url.substr(2, slash - 2);
    parts.hasAuthority = true;
    url.erase(0, slash);
  }
  parts.path = url;
  return parts;
}

std::wstring RemoveDotSegments(const std::wstring& path) {
  std::vector<std::wstring> out;
  size_t start = 0;
  bool absolute = !path.empty() && path[0] == L'/';
  if (absolute) start = 1;
  bool trailing = false;
  // With <= a path that ends in '/' yields one more, empty segment, which keeps the slash: "/a/"
  // becomes "a" and "", joined as "/a/".
  while (start <= path.size()) {
    size_t slash = path.find(L'/', start);
    if (slash == std::wstring::npos) slash = path.size();
    std::wstring segment = path.substr(start, slash - start);
    trailing = false;
    if (segment == L".") {
      trailing = true;
    } else if (segment == L"..") {
      // A ".." above the root is dropped: "/../x" gives "/x".
      if (!out.empty()) out.pop_back();
      trailing = true;
    } else {
      out.push_back(segment);
    }
    start = slash + 1;
  }
  std::wstring result = absolute ? L"/" : L"";
  for (size_t i = 0; i < out.size(); ++i) result += (i ? L"/" : L"") + out[i];
  // A last "." or ".." names a directory and so keeps a slash: "/a/b/.." gives "/a/".
  if (trailing && (result.empty() || result.back() != L'/')) result += L'/';
  return result;
}

std::wstring Join(const Parts& parts) {
  std::wstring url;
  if (!parts.scheme.empty()) url += parts.scheme + L":";
  if (parts.hasAuthority) url += L"//" + parts.authority;
  url += parts.path;
  if (parts.hasQuery) url += L"?" + parts.query;
  if (parts.hasFragment) url += L"#" + parts.fragment;
  return url;
}

}  // namespace

std::wstring UrlSchemeOf(const std::wstring& url) {
  size_t colon = url.find(L':');
  // A scheme needs at least two characters, so the drive of "c:\a" is not taken for one. This also
  // keeps url[0] from being read in an empty text.
  if (colon == std::wstring::npos || colon < 2 || !iswalpha(url[0])) return std::wstring();
  for (size_t i = 1; i < colon; ++i)
    if (!iswalnum(url[i]) && url[i] != L'+' && url[i] != L'-' && url[i] != L'.') return std::wstring();
  return url.substr(0, colon);
}

std::wstring ResolveUrl(const std::wstring& base, const std::wstring& reference) {
  std::wstring ref = reference;
  // Absolute URLs keep their backslashes.
  if (UrlSchemeOf(ref).empty())
    for (wchar_t& c : ref)
      if (c == L'\\') c = L'/';
  Parts r = Split(ref);
  if (!r.scheme.empty()) {
    r.path = RemoveDotSegments(r.path);
    return Join(r);
  }
  Parts b = Split(base);
  if (b.scheme.empty()) return std::wstring();
  Parts t;
  t.scheme = b.scheme;
  if (r.hasAuthority) {
    t.authority = r.authority;
    t.hasAuthority = true;
    t.path = RemoveDotSegments(r.path);
    t.query = r.query;
    t.hasQuery = r.hasQuery;
  } else {
    t.authority = b.authority;
    t.hasAuthority = b.hasAuthority;
    if (r.path.empty()) {
      t.path = b.path;
      t.query = r.hasQuery ? r.query : b.query;
      t.hasQuery = r.hasQuery || b.hasQuery;
    } else {
      if (r.path[0] == L'/') {
        t.path = RemoveDotSegments(r.path);
      } else {
        std::wstring merged;
        if (b.hasAuthority && b.path.empty()) {
          merged = L"/" + r.path;
        } else {
          // The reference replaces what follows the last slash: "/dl/content.xml" and
          // "../img/a.png" merge to "/dl/../img/a.png", which is cleaned to "/img/a.png".
          size_t slash = b.path.rfind(L'/');
          merged = (slash == std::wstring::npos ? std::wstring() : b.path.substr(0, slash + 1)) + r.path;
        }
        t.path = RemoveDotSegments(merged);
      }
      t.query = r.query;
      t.hasQuery = r.hasQuery;
    }
  }
  // The base's fragment is never carried over.
  t.fragment = r.fragment;
  t.hasFragment = r.hasFragment;
  return Join(t);
}
