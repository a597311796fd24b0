// The compiled Windows resources, read back the way the program reads them:
// the message texts through LoadStringW, the icon, the manifest and the
// version record.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/win32/conversions.h"
#include "resources/messages.h"

namespace {

// Types and ids are numbers, so the ANSI lookup is as good as the wide one.
std::string ResourceText(const char* type, int id) {
  HRSRC found = ::FindResourceA(nullptr, MAKEINTRESOURCEA(id), type);
  if (!found) return std::string();
  HGLOBAL loaded = ::LoadResource(nullptr, found);
  const char* data = static_cast<const char*>(::LockResource(loaded));
  return std::string(data, ::SizeofResource(nullptr, found));
}

TEST(StringTable, EachMessageLoadsAsTheUtf16OfItsText) {
  struct Case {
    MessageId id;
    const wchar_t* text;
  };
  const Case cases[] = {
      {MessageId::MaxInvalid, L"gyrosav.ini\u306Emax\u5024\u304C\u4E0D\u6B63\u3067\u3059"},
      {MessageId::MinInvalid, L"gyrosav.ini\u306Emin\u5024\u304C\u4E0D\u6B63\u3067\u3059"},
      {MessageId::SpeedInvalid, L"gyrosav.ini\u306Espeed\u5024\u304C\u4E0D\u6B63\u3067\u3059"},
      {MessageId::ThreedInvalid, L"gyrosav.ini\u306Ethreed\u5024\u304C\u4E0D\u6B63\u3067\u3059"},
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
  EXPECT_EQ(bytes[2], 1);  // an icon
  EXPECT_EQ(bytes[4], 1);  // one image
  EXPECT_EQ(bytes[6], 32);  // width
  EXPECT_EQ(bytes[7], 32);  // height
  EXPECT_EQ(bytes[8], 16);  // colours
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
      {0, 0, 0}, {128, 0, 0}, {0, 128, 0}, {128, 128, 0},
      {0, 0, 128}, {128, 0, 128}, {0, 128, 128}, {192, 192, 192},
      {128, 128, 128}, {255, 0, 0}, {0, 255, 0}, {255, 255, 0},
      {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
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

TEST(VersionRecord, NamesTheProductAndItsVersion) {
  wchar_t path[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, path, MAX_PATH), 0u);
  DWORD ignored = 0;
  const DWORD size = ::GetFileVersionInfoSizeW(path, &ignored);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(::GetFileVersionInfoW(path, 0, size, &block[0]));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\",
                               reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);  // 1.0
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);           // .0.0

  auto value = [&](const wchar_t* name) {
    std::wstring key = std::wstring(L"\\StringFileInfo\\041104B0\\") + name;
    wchar_t* text = nullptr;
    UINT chars = 0;
    if (!::VerQueryValueW(block.data(), key.c_str(),
                          reinterpret_cast<void**>(&text), &chars))
      return std::wstring();
    return std::wstring(text);
  };
  EXPECT_EQ(value(L"ProductName"), L"gyrosav");
  EXPECT_EQ(value(L"ProductVersion"), L"1.0.0");
  EXPECT_EQ(value(L"FileDescription"),
            L"Whirlpane \u30B9\u30AF\u30EA\u30FC\u30F3 \u30BB\u30FC\u30D0\u30FC");
}

}  // namespace
