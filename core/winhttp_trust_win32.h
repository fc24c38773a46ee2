#pragma once
// The server's certificate checked against a CA bundle of our own (a PEM file) instead of
// the system's store: the chain must end at one of the bundle's certificates and fit the
// server's name, validity and use. Private to core's WinHTTP files.

#include <windows.h>
#include <winhttp.h>

#include <filesystem>
#include <string>

#include "platform/result.h"

namespace zelvin::core::winhttp {

// `request`: a WinHTTP request whose TLS connection is made (its server certificate can
// be read). The error says why the server is not trusted.
Result<void> check_server_certificate(HINTERNET request, const std::wstring& host, const std::filesystem::path& bundle);

}  // namespace zelvin::core::winhttp
