// The zelvin.exe of the Windows folder, read as a file: a release build without symbols,
// carrying the window's icon, the application's version and its manifest as resources.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "shell/app_context.h"
#include "shell/app_icon.h"

namespace {

using namespace zelvin::shell;

const std::wstring PROGRAM = L"" ZELVIN_WINDOWS_PROGRAM;

struct Module {
  HMODULE handle = ::LoadLibraryExW(PROGRAM.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ~Module() {
    if (handle != nullptr) ::FreeLibrary(handle);
  }
};

std::string resource(HMODULE module, const wchar_t* name, const wchar_t* type) {
  HRSRC found = ::FindResourceW(module, name, type);
  if (found == nullptr) return {};
  HGLOBAL loaded = ::LoadResource(module, found);
  const char* bytes = static_cast<const char*>(::LockResource(loaded));
  return bytes == nullptr ? std::string() : std::string(bytes, ::SizeofResource(module, found));
}

template <typename T>
T read_at(const std::string& bytes, std::size_t at) {
  T value{};
  if (at + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(T));
  return value;
}

std::wstring version_text(const std::vector<char>& info, const wchar_t* key) {
  void* value = nullptr;
  UINT length = 0;
  std::wstring path = std::wstring(L"\\StringFileInfo\\040C04B0\\") + key;
  if (!::VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) return {};
  return std::wstring(static_cast<const wchar_t*>(value));
}

std::wstring wide(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

TEST(WindowsProgram, IsStrippedOfSymbolsAndDebugSections) {
  std::ifstream in(PROGRAM.c_str(), std::ios::binary);
  ASSERT_TRUE(in) << "no program at " << ZELVIN_WINDOWS_PROGRAM;
  const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto pe = read_at<LONG>(image, offsetof(IMAGE_DOS_HEADER, e_lfanew));
  ASSERT_EQ(read_at<DWORD>(image, static_cast<std::size_t>(pe)), IMAGE_NT_SIGNATURE);
  const auto header = read_at<IMAGE_FILE_HEADER>(image, static_cast<std::size_t>(pe) + sizeof(DWORD));
  EXPECT_EQ(header.PointerToSymbolTable, 0u);
  EXPECT_EQ(header.NumberOfSymbols, 0u);
  // Section names longer than eight characters (.debug_info and the like) live in the
  // symbol table's strings and show as "/offset".
  const std::size_t sections = static_cast<std::size_t>(pe) + sizeof(DWORD) + sizeof header + header.SizeOfOptionalHeader;
  for (std::size_t i = 0; i < header.NumberOfSections; ++i) {
    const auto section = read_at<IMAGE_SECTION_HEADER>(image, sections + i * sizeof(IMAGE_SECTION_HEADER));
    const std::string name(reinterpret_cast<const char*>(section.Name), strnlen(reinterpret_cast<const char*>(section.Name), 8));
    EXPECT_FALSE(name.starts_with("/") || name.starts_with(".debug")) << name;
  }
}

TEST(WindowsProgram, CarriesTheWindowsIcon) {
  Module module;
  ASSERT_NE(module.handle, nullptr);
  const std::string group = resource(module.handle, MAKEINTRESOURCEW(1), RT_GROUP_ICON);
  ASSERT_GE(group.size(), 6u + 14u);
  ASSERT_EQ(read_at<WORD>(group, 4), 1) << "one image";
  EXPECT_EQ(read_at<BYTE>(group, 6), ICON_SIZE);
  EXPECT_EQ(read_at<BYTE>(group, 7), ICON_SIZE);
  const WORD image_id = read_at<WORD>(group, 6 + 12);
  const std::string image = resource(module.handle, MAKEINTRESOURCEW(image_id), RT_ICON);
  const auto info = read_at<BITMAPINFOHEADER>(image, 0);
  ASSERT_EQ(info.biWidth, ICON_SIZE);
  ASSERT_EQ(info.biHeight, ICON_SIZE * 2);
  ASSERT_EQ(info.biBitCount, 32);
  ASSERT_GE(image.size(), sizeof info + ICON_SIZE * ICON_SIZE * 4);

  // The same pixels as the window's icon: stored from the bottom row, blue first.
  const auto rgba = app_icon_rgba();
  int differing = 0;
  for (int y = 0; y < ICON_SIZE; ++y) {
    for (int x = 0; x < ICON_SIZE; ++x) {
      const unsigned char* want = &rgba[static_cast<std::size_t>((y * ICON_SIZE + x) * 4)];
      const std::size_t at = sizeof info + static_cast<std::size_t>(((ICON_SIZE - 1 - y) * ICON_SIZE + x) * 4);
      const unsigned char got[4] = {read_at<BYTE>(image, at + 2), read_at<BYTE>(image, at + 1), read_at<BYTE>(image, at),
                                    read_at<BYTE>(image, at + 3)};
      if (std::memcmp(want, got, 4) != 0) ++differing;
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST(WindowsProgram, CarriesTheApplicationsNameAndVersion) {
  const DWORD size = ::GetFileVersionInfoSizeW(PROGRAM.c_str(), nullptr);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(::GetFileVersionInfoW(PROGRAM.c_str(), 0, size, info.data()));
  const AppIdentity identity;
  EXPECT_EQ(version_text(info, L"ProductName"), wide(identity.product_name));
  EXPECT_EQ(version_text(info, L"ProductVersion"), wide(identity.version));
  EXPECT_EQ(version_text(info, L"FileVersion"), wide(identity.version));
  EXPECT_EQ(version_text(info, L"FileDescription"), wide(WindowConfig{}.title));
  EXPECT_EQ(version_text(info, L"OriginalFilename"), L"zelvin.exe");

  void* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(info.data(), L"\\", &fixed, &length));
  const auto* numbers = static_cast<const VS_FIXEDFILEINFO*>(fixed);
  const std::string dotted = std::to_string(HIWORD(numbers->dwProductVersionMS)) + "." +
                             std::to_string(LOWORD(numbers->dwProductVersionMS)) + "." +
                             std::to_string(HIWORD(numbers->dwProductVersionLS));
  EXPECT_EQ(dotted, identity.version);
  EXPECT_EQ(numbers->dwFileType, static_cast<DWORD>(VFT_APP));
}

TEST(WindowsProgram, CarriesItsManifest) {
  Module module;
  ASSERT_NE(module.handle, nullptr);
  const std::string manifest = resource(module.handle, MAKEINTRESOURCEW(1), RT_MANIFEST);
  EXPECT_NE(manifest.find(">PerMonitorV2</dpiAwareness>"), std::string::npos) << manifest;
  // Windows 10 and 11.
  EXPECT_NE(manifest.find("<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"), std::string::npos);
  EXPECT_NE(manifest.find("level=\"asInvoker\""), std::string::npos);
}

}  // namespace
