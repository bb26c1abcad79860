// Resolution of a URL reference against a base URL (RFC 3986, section 5).
#pragma once

#include <string>

// The scheme of an absolute URL ("http" of "http://host/"), empty for a relative reference.
std::wstring UrlSchemeOf(const std::wstring& url);
// The reference resolved against the base; '\' in a relative reference counts as '/'. Empty when the
// base is not absolute and the reference not either.
std::wstring ResolveUrl(const std::wstring& base, const std::wstring& reference);
