// The resources of the built install.exe, read from its PE resource table
// as Windows reads them: the manifest (type 24, id 1) with the execution
// level, the systems it knows and the common controls it wants, and the
// version resource.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "win32/e2e_run.h"

namespace ostrel::test {
namespace {

// Opens the built program as data, so none of its code runs, and gives its resources to a test as
// byte strings. Each test gets its own load and release. The version test goes by the file's path
// instead and leaves module_ alone.
class InstallResources : public ::testing::Test {
 protected:
  void SetUp() override {
    // The image-resource flag has the file mapped as an image, which its resource offsets need,
    // without resolving imports or calling an entry point.
    module_ = LoadLibraryExW(InstallProgram().wstring().c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    // A fatal failure here skips the test body, so Resource never searches a null module, which
    // would mean the test program itself. TearDown still runs, hence its null check.
    ASSERT_NE(module_, nullptr) << GetLastError();
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  // The bytes of resource (type, id); empty when there is none.
  std::string Resource(WORD type, WORD id) const {
    // FindResourceW takes the name before the type, the reverse of this method's parameters.
    const HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(type));
    if (found == nullptr) return {};
    const HGLOBAL loaded = LoadResource(module_, found);
    const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    // Resource bytes carry no terminator, so the length comes from SizeofResource. The copy stays
    // valid after FreeLibrary.
    return bytes != nullptr ? std::string(static_cast<const char*>(bytes), SizeofResource(module_, found))
                            : std::string();
  }

  HMODULE module_ = nullptr;
};

TEST_F(InstallResources, TheManifestAsksForAnAdministratorKnowsVistaTo11AndWantsCommonControls6) {
  const std::string manifest = Resource(24, 1);  // RT_MANIFEST, CREATEPROCESS_MANIFEST_RESOURCE_ID
  ASSERT_FALSE(manifest.empty());
  for (const char* mark : {
           "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>",
           "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
           "publicKeyToken=\"6595b64144ccf1df\"",
           "<supportedOS Id=\"{e2011457-1546-43c5-a5fe-008deee3d3f0}\"/>",  // Vista
           "<supportedOS Id=\"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}\"/>",  // 7
           "<supportedOS Id=\"{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}\"/>",  // 8
           "<supportedOS Id=\"{1f676c76-80e1-4239-95bb-83d0f6d0da78}\"/>",  // 8.1
           "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",  // 10 and 11
           ">false</dpiAware>",
       }) {
    // The match is on exact text: another attribute order or spacing in the manifest fails it too.
    EXPECT_NE(manifest.find(mark), std::string::npos) << mark << "\nin\n" << manifest;
  }
  // One manifest, the one the loader reads at start.
  EXPECT_TRUE(Resource(24, 2).empty());
}

TEST_F(InstallResources, TheVersionResourceNamesTheProgramAndItsVersion) {
  const std::wstring path = InstallProgram().wstring();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, info.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // The root block yields a pointer into info, not a copy, so info has to outlive fixed.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // Major version in the high word, minor in the low: 0x0001 and 0x0000.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);  // 1.0
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  const struct {
    const wchar_t* name;
    const wchar_t* value;
  } strings[] = {
      {L"ProductName", L"Ostrel Install"},
      {L"OriginalFilename", L"install.exe"},
      {L"FileVersion", L"1.0.0.0"},
      {L"ProductVersion", L"1.0.0.0"},
  };
  for (const auto& s : strings) {
    wchar_t* value = nullptr;
    // The block is named by language and code page in hex: 0411 is Japanese, 04B0 is 1200,
    // Unicode.
    const std::wstring key = std::wstring(L"\\StringFileInfo\\041104B0\\") + s.name;
    ASSERT_TRUE(VerQueryValueW(info.data(), key.c_str(), reinterpret_cast<void**>(&value), &length)) << key;
    EXPECT_EQ(std::wstring(value), s.value);
  }
}

}  // namespace
}  // namespace ostrel::test
