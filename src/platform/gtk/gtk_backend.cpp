#include "platform/gtk/gtk_backend.h"

#include <clocale>
#include <cstdlib>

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

GtkBackend::GtkBackend(std::unique_ptr<LinuxServices> base, std::string controlReport)
    : report_(std::move(controlReport)),
      base_(std::move(base)),
      window_(main_, base_->files()),
      ui_(main_, window_, base_->files(), report_),
      services_{base_->files(),     base_->keys(),    base_->clock(), window_, ui_,
                base_->processes(), base_->directx(), base_->log(),   fonts_,  notes_} {}

GtkBackend::~GtkBackend() { main_.Close(); }

std::unique_ptr<GtkBackend> GtkBackend::FromEnvironment(std::string& error) {
  if (!OpenDisplay(error)) return nullptr;
  auto base = LinuxServices::FromEnvironment(error);
  if (!base) return nullptr;
  return std::make_unique<GtkBackend>(std::move(base), Getenv("OSTREL_GTK_CONTROLS"));
}

}  // namespace ostrel::platform::gtk
