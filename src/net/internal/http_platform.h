#pragma once
// What the platform adds to each HTTP transfer before it starts. Linux: nothing (libcurl reads the
// proxy variables and the system's certificate bundle itself). Windows: the proxy from Windows'
// own settings, and certificate revocation checks that do not fail a transfer only because the
// revocation server cannot be reached (TLS itself trusts Windows' certificate store through
// Schannel).
#include "net/http.h"

#include <curl/curl.h>

#include <string>

namespace kestrune::http {

// `memo`: what earlier requests of the same owner learned (may be null: nothing kept).
void applyPlatformOptions(CURL* handle, const std::string& url, ProxyMemo* memo);

}  // namespace kestrune::http
