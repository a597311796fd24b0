// The compiled Windows resources, read back the way the program reads them
// (the message texts through LoadStringW, the icon, the manifest and the
// version record), and from the shipped gyrosav.scr the way the system
// reads a screen saver's name and version.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/conversions.h"
#include "resources/messages.h"
#include "resources/setup_layout.h"

namespace {

// The built gyrosav.scr. These tests run under Wine, whose drive Z: is the
// build machine's root.
std::wstring ShippedProgramPath() {
  return L"Z:" + platform::win32::Widen(GYROSAV_PROGRAM_FILE);
}

// A module opened for its resources alone, as the screen-saver panel opens
// the saver to list it.
class ResourceModule {
 public:
  explicit ResourceModule(const std::wstring& path)
      : module_(::LoadLibraryExW(
            path.c_str(), nullptr,
            LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
  ~ResourceModule() {
    if (module_) ::FreeLibrary(module_);
  }
  ResourceModule(const ResourceModule&) = delete;
  ResourceModule& operator=(const ResourceModule&) = delete;
  HMODULE get() const { return module_; }

 private:
  HMODULE module_;
};

std::wstring LoadedString(HMODULE module, UINT id) {
  wchar_t buffer[256] = {};
  const int length = ::LoadStringW(module, id, buffer, 256);
  return std::wstring(buffer, length > 0 ? length : 0);
}

// Types and ids are numbers, so the ANSI lookup is as good as the wide one.
std::string ResourceText(const char* type, int id) {
  HRSRC found = ::FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
  if (!found) return std::string();
  HGLOBAL loaded = ::LoadResource(nullptr, found);
  const char* data = static_cast<const char*>(::LockResource(loaded));
  return std::string(data, ::SizeofResource(nullptr, found));
}

TEST(StringTable, StringOneOfTheShippedProgramIsTheDisplayName) {
  ResourceModule program(ShippedProgramPath());
  ASSERT_NE(program.get(), nullptr) << GYROSAV_PROGRAM_FILE;
  EXPECT_EQ(LoadedString(program.get(), 1), L"Whirlpane");
  EXPECT_EQ(platform::win32::Narrow(LoadedString(program.get(), 1)),
            kDisplayName);
  // The messages are there too, beside it.
  EXPECT_EQ(
      LoadedString(program.get(), static_cast<UINT>(MessageId::MaxInvalid)),
      platform::win32::Widen(MessageText(MessageId::MaxInvalid)));
}

TEST(StringTable, EachMessageLoadsAsTheUtf16OfItsText) {
  struct Case {
    MessageId id;
    const wchar_t* text;
  };
  const Case cases[] = {
      {MessageId::MaxInvalid,
       L"gyrosav.ini\u306Emax\u5024\u304C\u4E0D\u6B63\u3067\u3059"},
      {MessageId::MinInvalid,
       L"gyrosav.ini\u306Emin\u5024\u304C\u4E0D\u6B63\u3067\u3059"},
      {MessageId::SpeedInvalid,
       L"gyrosav.ini\u306Espeed\u5024\u304C\u4E0D\u6B63\u3067\u3059"},
      {MessageId::ThreedInvalid,
       L"gyrosav.ini\u306Ethreed\u5024\u304C\u4E0D\u6B63\u3067\u3059"},
  };
  for (const Case& c : cases) {
    wchar_t buffer[256] = {};
    const int length = ::LoadStringW(::GetModuleHandleW(nullptr),
                                     static_cast<UINT>(c.id), buffer, 256);
    EXPECT_EQ(std::wstring(buffer, length > 0 ? length : 0), c.text)
        << "string " << static_cast<int>(c.id);
    // The table and the built-in texts say the same.
    EXPECT_EQ(platform::win32::Narrow(buffer), MessageText(c.id));
  }
}

TEST(Icon, IsOne32By32ImageIn16ColoursOfTheStandardPalette) {
  const std::string group = ResourceText(RT_GROUP_ICON, 1);
  // GRPICONDIR: reserved, type 1, count; then 14-byte entries.
  ASSERT_EQ(group.size(), 6u + 14u);
  const auto* bytes = reinterpret_cast<const unsigned char*>(group.data());
  EXPECT_EQ(bytes[2], 1);                    // an icon
  EXPECT_EQ(bytes[4], 1);                    // one image
  EXPECT_EQ(bytes[6], 32);                   // width
  EXPECT_EQ(bytes[7], 32);                   // height
  EXPECT_EQ(bytes[8], 16);                   // colours
  EXPECT_EQ(bytes[12] | bytes[13] << 8, 4);  // bits per pixel
  const int imageId = bytes[18] | bytes[19] << 8;

  const std::string image = ResourceText(RT_ICON, imageId);
  ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER) + 64u + 512u + 128u);
  BITMAPINFOHEADER header;
  std::memcpy(&header, image.data(), sizeof header);
  EXPECT_EQ(header.biWidth, 32);
  EXPECT_EQ(header.biHeight, 64);  // the colour map and the mask
  EXPECT_EQ(header.biBitCount, 4);
  const unsigned char standard[16][3] = {
      {0, 0, 0},       {128, 0, 0},   {0, 128, 0},   {128, 128, 0},
      {0, 0, 128},     {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
      {128, 128, 128}, {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
      {0, 0, 255},     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  const auto* palette =
      reinterpret_cast<const unsigned char*>(image.data()) + header.biSize;
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(palette[4 * i + 2], standard[i][0]) << "colour " << i;
    EXPECT_EQ(palette[4 * i + 1], standard[i][1]) << "colour " << i;
    EXPECT_EQ(palette[4 * i + 0], standard[i][2]) << "colour " << i;
  }

  HICON icon = static_cast<HICON>(::LoadImageW(
      ::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0));
  EXPECT_NE(icon, nullptr) << "the system accepts the icon";
  if (icon) ::DestroyIcon(icon);
}

TEST(Manifest, DeclaresDpiAwarenessAndRequestsNoExecutionLevel) {
  const std::string manifest = ResourceText(RT_MANIFEST, 1);
  ASSERT_FALSE(manifest.empty());
  EXPECT_NE(manifest.find(">true</dpiAware>"), std::string::npos);
  EXPECT_NE(manifest.find(">PerMonitorV2</dpiAwareness>"), std::string::npos);
  // An execution level would turn off the file virtualization that lets a
  // standard user's settings reach the Windows directory.
  EXPECT_EQ(manifest.find("<requestedExecutionLevel"), std::string::npos);
  EXPECT_EQ(manifest.find("<trustInfo"), std::string::npos);
}

// The version record of a file, and one of its texts by name.
class VersionRecord {
 public:
  explicit VersionRecord(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return;
    block_.assign(size, '\0');
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, &block_[0]))
      block_.clear();
  }
  bool empty() const { return block_.empty(); }
  const VS_FIXEDFILEINFO* fixed() const {
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(block_.data(), L"\\",
                          reinterpret_cast<void**>(&fixed), &length))
      return nullptr;
    return fixed;
  }
  std::wstring Text(const wchar_t* name) const {
    std::wstring key = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    wchar_t* text = nullptr;
    UINT chars = 0;
    if (!::VerQueryValueW(block_.data(), key.c_str(),
                          reinterpret_cast<void**>(&text), &chars))
      return std::wstring();
    return std::wstring(text);
  }

 private:
  std::string block_;
};

TEST(VersionRecord, NamesTheProductItsVersionAndItsMakers) {
  wchar_t testProgram[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, testProgram, MAX_PATH), 0u);
  const std::wstring credit =
      platform::win32::Widen(kSetupControls[Label2].caption);
  for (const std::wstring& path :
       {std::wstring(testProgram), ShippedProgramPath()}) {
    SCOPED_TRACE(platform::win32::Narrow(path));
    const VersionRecord record(path);
    ASSERT_FALSE(record.empty());
    const VS_FIXEDFILEINFO* fixed = record.fixed();
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);  // 1.0
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);           // .0.0

    EXPECT_EQ(record.Text(L"ProductName"), L"gyrosav");
    EXPECT_EQ(record.Text(L"ProductVersion"), L"1.0.0");
    EXPECT_EQ(record.Text(L"FileDescription"),
              L"Whirlpane \u30B9\u30AF\u30EA\u30FC\u30F3 "
              L"\u30BB\u30FC\u30D0\u30FC");
    EXPECT_EQ(record.Text(L"OriginalFilename"), L"gyrosav.scr");
    // As the settings dialog's credit label says them.
    EXPECT_EQ(record.Text(L"LegalCopyright"), credit);
    EXPECT_EQ(record.Text(L"LegalCopyright"),
              L"\u00A9 2026 gyrosav \u958B\u767A\u30C1\u30FC\u30E0");
    EXPECT_EQ(record.Text(L"CompanyName"),
              L"gyrosav \u958B\u767A\u30C1\u30FC\u30E0");
  }
}

}  // namespace
