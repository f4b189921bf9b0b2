#include "platform/gtk/gtk_backend.h"

#include <clocale>
#include <cstdlib>

#include "platform/linux/registry_location.h"

namespace ostrel::platform::gtk {
namespace {

std::string Getenv(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// GTK once per process, on the main thread.
bool OpenDisplay(std::string& error) {
  // Without a session bus GSettings and the accessibility bridge only
  // complain; the program needs neither.
  if (Getenv("DBUS_SESSION_BUS_ADDRESS").empty()) {
    g_setenv("GSETTINGS_BACKEND", "memory", FALSE);
    g_setenv("NO_AT_BRIDGE", "1", FALSE);
  }
  // The user's locale for texts and input, but numbers as the core writes
  // them everywhere.
  gtk_disable_setlocale();
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  if (!gtk_init_check(nullptr, nullptr)) {
    const std::string display = Getenv("DISPLAY");
    error = display.empty() ? "no display: DISPLAY is not set (OSTREL_PLATFORM=headless runs without one)"
                            : "cannot open the display \"" + display + "\"";
    return false;
  }
  return true;
}

}  // namespace

GtkBackend::GtkBackend(std::unique_ptr<PosixFiles> files, std::unique_ptr<KeyStore> keys,
                       ProcessSettings processSettings, std::string controlReport, std::unique_ptr<Log> log,
                       std::uint32_t directxLevel)
    : report_(std::move(controlReport)),
      files_(std::move(files)),
      keys_(std::move(keys)),
      window_(main_, *files_),
      ui_(main_, window_, *files_, report_),
      processes_(*files_, std::move(processSettings)),
      log_(log ? std::move(log) : std::make_unique<FileLog>(std::string(), false)),
      directx_(directxLevel),
      services_{*files_, *keys_, clock_, window_, ui_, processes_, directx_, *log_, fonts_} {}

GtkBackend::~GtkBackend() { main_.Close(); }

std::unique_ptr<GtkBackend> GtkBackend::FromEnvironment(std::string& error) {
  if (!OpenDisplay(error)) return nullptr;
  auto files = MakeLinuxFiles(error);
  if (!files) return nullptr;
  std::unique_ptr<KeyStore> keys = OpenKeyStoreFromEnvironment(error);
  if (!keys) return nullptr;
  std::uint32_t directxLevel = kDefaultDirectXLevel;
  if (!DirectXLevelFromEnvironment(directxLevel, error)) return nullptr;
  return std::make_unique<GtkBackend>(std::move(files), std::move(keys), ProcessSettingsFromEnvironment(),
                                      Getenv("OSTREL_GTK_CONTROLS"), LogFromEnvironment(), directxLevel);
}

}  // namespace ostrel::platform::gtk
