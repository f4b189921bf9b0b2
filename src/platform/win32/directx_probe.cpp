/*
 * Finds the DirectX level by climbing through DirectDraw, DirectInput and the surface interfaces
 * until a step fails. Each exit goes through Fail, except the last, which gives 0x500. Objects
 * created on the way are released by local guards, so their declaration order matters.
 */
#include "platform/win32/directx_probe.h"

#include <windows.h>
#include <ddraw.h>

namespace ostrel::platform {
namespace {

// {B3A6F3E0-2B43-11CF-A2DE-00AA00B93356} and {DA044E00-69B2-11D0-A1D5-00AA00B8DFBB},
// spelled out so the probe does not depend on the import library's copies.
constexpr GUID kIidDirectDraw2 = {
    0xB3A6F3E0, 0x2B43, 0x11CF, {0xA2, 0xDE, 0x00, 0xAA, 0x00, 0xB9, 0x33, 0x56}};
constexpr GUID kIidDirectDrawSurface3 = {
    0xDA044E00, 0x69B2, 0x11D0, {0xA1, 0xD5, 0x00, 0xAA, 0x00, 0xB8, 0xDF, 0xBB}};

using DirectDrawCreateFn = HRESULT(WINAPI*)(GUID*, IDirectDraw**, IUnknown*);

// Returns the level it is given, so a caller can log and leave in one statement.
std::uint32_t Fail(const wchar_t* line, std::uint32_t level) {
  OutputDebugStringW(line);
  return level;
}

}  // namespace

std::uint32_t ProbeDirectXVersion() {
  const HMODULE ddraw = LoadLibraryW(L"DDRAW.DLL");
  if (ddraw == nullptr) return Fail(L"Couldn't LoadLibrary DDraw\r\n", 0);
  // The probe frees what it loaded on every way out.
  struct Library {
    HMODULE module;
    ~Library() { FreeLibrary(module); }
  } ddrawLibrary{ddraw};

  const auto create = reinterpret_cast<DirectDrawCreateFn>(
      reinterpret_cast<void*>(GetProcAddress(ddraw, "DirectDrawCreate")));
  if (create == nullptr) return Fail(L"Couldn't GetProcAddress DirectDrawCreate\r\n", 0);

  IDirectDraw* draw = nullptr;
  if (FAILED(create(nullptr, &draw, nullptr)) || draw == nullptr)
    return Fail(L"Couldn't create DDraw\r\n", 0);
  // Guards are destroyed in reverse order: the surface, then the DirectDraw object, then the
  // library. Unloading the library first would leave Release calling code that is gone.
  struct Release {
    IUnknown* object;
    ~Release() {
      if (object != nullptr) object->Release();
    }
  } drawRelease{draw};

  IUnknown* draw2 = nullptr;
  if (FAILED(draw->QueryInterface(kIidDirectDraw2, reinterpret_cast<void**>(&draw2))) || draw2 == nullptr) {
    return Fail(L"Couldn't QI DDraw2\r\n", 0x100);
  }
  // The interface was wanted as proof that it exists; the rest of the probe goes on with the first
  // one.
  draw2->Release();

  const HMODULE dinput = LoadLibraryW(L"DINPUT.DLL");
  if (dinput == nullptr) return Fail(L"Couldn't LoadLibrary DInput\r\n", 0x200);
  const bool found = GetProcAddress(dinput, "DirectInputCreateA") != nullptr;
  FreeLibrary(dinput);
  if (!found) return Fail(L"Couldn't GetProcAddress DInputCreate\r\n", 0x200);

  // From here a failed cooperative level or primary surface gives 0, not the level reached so far.
  // DirectDraw wants the level set before a surface is created.
  if (FAILED(draw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)))
    return Fail(L"Couldn't Set coop level\r\n", 0);

  DDSURFACEDESC desc{};
  desc.dwSize = sizeof desc;  // 108 bytes
  desc.dwFlags = DDSD_CAPS;
  desc.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
  IDirectDrawSurface* surface = nullptr;
  if (FAILED(draw->CreateSurface(&desc, &surface, nullptr)) || surface == nullptr) {
    return Fail(L"Couldn't CreateSurface\r\n", 0);
  }
  Release surfaceRelease{surface};

  IUnknown* surface3 = nullptr;
  if (FAILED(surface->QueryInterface(kIidDirectDrawSurface3, reinterpret_cast<void**>(&surface3))) ||
      surface3 == nullptr) {
    // DirectInput was found but not the newer surface interface, hence 0x300.
    return Fail(L"Couldn't QI DDS3\r\n", 0x300);
  }
  surface3->Release();
  return 0x500;
}

}  // namespace ostrel::platform
