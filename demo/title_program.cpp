// A stand-in for one of the demo product's games (and for its DirectX
// setup): the build makes one program per title from this file, with the
// title's name compiled in, and lays it on the disc as the title's
// game.exe. Started, it shows that it was: it writes one line to its
// standard output, notes the start in the save folder beside it when there
// is one (as a game writes its saves, which an uninstall may keep), and,
// when a display is there, opens a small window for a few seconds.
//
// A run without a display, or one started from a headless menu
// (OSTREL_PLATFORM=headless), opens no window.
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#ifndef DEMO_TITLE
#error "DEMO_TITLE names the title this program stands for"
#endif
#ifndef DEMO_SAVE
#define DEMO_SAVE ""
#endif

namespace {

namespace fs = std::filesystem;

constexpr unsigned kShownSeconds = 4;

fs::path OwnFolder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path(error) : self.parent_path();
}

bool WantsWindow() {
  const char* platform = std::getenv("OSTREL_PLATFORM");
  return !(platform != nullptr && std::strcmp(platform, "headless") == 0);
}

gboolean Close(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

void ShowWindow(const std::string& folder) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), DEMO_TITLE);
  gtk_window_set_default_size(GTK_WINDOW(window), 360, 120);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gchar* escaped = g_markup_escape_text(folder.c_str(), -1);
  const std::string text = std::string("<big><b>") + DEMO_TITLE + "</b></big>\n" +
                           "デモのタイトルを起動しました。\n<small>" + escaped + "</small>";
  g_free(escaped);
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label), text.c_str());
  gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
  gtk_container_add(GTK_CONTAINER(window), label);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  g_timeout_add_seconds(kShownSeconds, Close, nullptr);
  gtk_widget_show_all(window);
  gtk_main();
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = OwnFolder();
  std::printf("%s: started in %s\n", DEMO_TITLE, folder.c_str());
  std::fflush(stdout);

  std::error_code error;
  const fs::path saves = folder / "save";
  if (DEMO_SAVE[0] != '\0' && fs::is_directory(saves, error)) {
    std::ofstream(saves / DEMO_SAVE, std::ios::app) << DEMO_TITLE << " was played\n";
  }
  if (WantsWindow() && gtk_init_check(&argc, &argv)) ShowWindow(folder.string());
  return 0;
}
