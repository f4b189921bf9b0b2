// A small program on the GTK backend for the tests of what the menu cannot
// show by itself: a message box asked for from a worker thread.
//
// Usage: gui_probe OUTPUT. It opens a window titled "Probe", shows a frame,
// then a thread asks "Stop?" with Yes/No (No the default) while another
// thread keeps counting. OUTPUT receives "asking", the counter every 50 ms
// as "tick N", and "answer yes|no" when the box is answered; the program
// then ends.
//
// gui_probe OUTPUT document PATH: the thread shows the document PATH (drive
// form) instead, writes "document shown" (or "document refused") and the
// program goes on counting until it is ended.
//
// gui_probe OUTPUT boxes: the thread shows an OK box with the warning icon
// (captioned "Warning") and then one with the information icon
// ("Information"), writes "answered CAPTION" after each and the program
// ends.
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/cp932.h"
#include "platform/gtk/gtk_backend.h"
#include "support/test_helpers.h"

namespace {

using namespace ostrel::platform;

class Output {
 public:
  explicit Output(const char* path) : out_(path, std::ios::app) {}
  void Line(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    out_ << line << std::endl;
  }

 private:
  std::mutex mutex_;
  std::ofstream out_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool document = argc == 4 && std::string(argv[2]) == "document";
  const bool boxes = argc == 3 && std::string(argv[2]) == "boxes";
  if (argc != 2 && !document && !boxes) {
    std::fputs("usage: gui_probe OUTPUT [document PATH | boxes]\n", stderr);
    return 2;
  }
  std::string error;
  auto backend = gtk::GtkBackend::FromEnvironment(error);
  if (!backend) {
    std::fprintf(stderr, "gui_probe: %s\n", error.c_str());
    return 3;
  }
  Output out(argv[1]);
  ostrel::test::NullWindowEvents events;
  Services& services = backend->services();
  WindowSpec spec;
  spec.title = ostrel::Text::Cut("Probe");
  spec.x = 40;
  spec.y = 40;
  spec.width = 200;
  spec.height = 100;
  if (!services.window.Create(spec, events)) return 4;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(spec.width * 3 * spec.height), 0x80);
  services.window.Present({pixels.data(), spec.width, spec.height, spec.width * 3});
  services.window.Show();

  std::atomic<std::uint8_t> running{1};
  std::thread counter([&] {
    for (int n = 1; running.load() == 1; ++n) {
      out.Line("tick " + std::to_string(n));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  std::thread asker([&] {
    if (document) {
      out.Line(services.ui.ShowDocument(argv[3]) ? "document shown" : "document refused");
      return;
    }
    if (boxes) {
      const ostrel::Text text = ostrel::Msg("インストールが完了しました。");
      for (const auto& [caption, icon] :
           {std::pair{"Warning", BoxIcon::Warning}, std::pair{"Information", BoxIcon::Information}}) {
        services.ui.ShowMessageBox({text.c_str(), caption, icon, BoxButtons::Ok, false});
        out.Line(std::string("answered ") + caption);
      }
      running.store(0);
      services.window.WakeLoop();
      return;
    }
    const ostrel::Text text = ostrel::Msg("インストールを中止しますか？");
    out.Line("asking");
    const BoxAnswer answer =
        services.ui.ShowMessageBox({text.c_str(), "Probe", BoxIcon::Warning, BoxButtons::YesNo, true});
    out.Line(std::string("answer ") + (answer == BoxAnswer::Yes  ? "yes"
                                       : answer == BoxAnswer::No ? "no"
                                                                 : "other"));
    running.store(0);
    services.window.WakeLoop();
  });
  services.window.RunMessageLoop(running);
  backend->LoopEnded();
  asker.join();
  counter.join();
  return 0;
}
