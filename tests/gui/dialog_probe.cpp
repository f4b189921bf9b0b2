// The install and uninstall dialogs on the GTK backend, for the GUI tests.
//
// Usage: dialog_probe install|uninstall|templates OUTPUT. It shows a window
// titled "Probe" (the dialogs' owner) and, on a worker thread as the menu
// script would, runs PrepareInstall or PrepareUninstall over install.ini at
// D:\install.ini (the drive map comes from OSTREL_DRIVES), or opens every
// template of the install dialogs in turn with a handler that only ends
// them. OUTPUT receives "result N" and one line "title I G V B" per title
// with its status bytes, or for the templates one line "ended NAME N" each;
// the program then ends.
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app_state.h"
#include "core/cp932.h"
#include "core/install_job.h"
#include "dialogs/prepare_install.h"
#include "dialogs/uninstall_selection.h"
#include "platform/gtk/gtk_backend.h"
#include "resources/dialog_template.h"
#include "support/test_helpers.h"

namespace {

using namespace ostrel;
using namespace ostrel::platform;
using namespace ostrel::resources;

// Ends on OK, cancel or the close box; fills a list with a few rows.
class Ending final : public DialogHandler {
 public:
  void OnInit(DialogView& view) override {
    // The list of C_MSG, P_MSG and U_INS; the folder of the summaries and
    // of the selection lists, too long for its line.
    view.ListSetColumn(kSelectionList, 0, Msg("ゲーム").c_str(), 276);
    view.ListSetColumn(kSelectionList, 1, Msg("サイズ").c_str(), 70);
    view.ListSetRow(kSelectionList, 0, Msg("■ ゲーム").c_str(), "  1.88 GB");
    view.ListSetRow(kSelectionList, 1, Msg("┣□ 音声のインストール").c_str(), "");
    view.ListSetRow(kSelectionList, 2, Msg("┗□ ＢＧＭのインストール").c_str(), "");
    const char* folder = "C:\\Program Files\\Ostrel\\A folder with a rather long name indeed\\Game";
    view.SetItemText(kSummaryFolder, folder);
    view.SetItemText(kSelectionFolder, folder);
  }
  void OnCommand(DialogView& view, int id) override {
    if (id == kDialogOk || id == kDialogCancel) view.End(id);
  }
  void OnListClick(DialogView&, int, int) override {}
  void OnClose(DialogView& view) override { view.End(0); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: dialog_probe install|uninstall|templates OUTPUT\n", stderr);
    return 2;
  }
  const std::string mode = argv[1];
  std::string error;
  auto backend = gtk::GtkBackend::FromEnvironment(error);
  if (!backend) {
    std::fprintf(stderr, "dialog_probe: %s\n", error.c_str());
    return 3;
  }
  std::ofstream out(argv[2], std::ios::app);
  ostrel::test::NullWindowEvents events;
  Services& services = backend->services();
  WindowSpec spec;
  spec.title = Text::Cut("Probe");
  spec.x = 300;
  spec.y = 200;
  spec.width = 400;
  spec.height = 300;
  if (!services.window.Create(spec, events)) return 4;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(spec.width * 3 * spec.height), 0x80);
  services.window.Present({pixels.data(), spec.width, spec.height, spec.width * 3});
  services.window.Show();

  AppState app;
  InstallJob job;
  app.IniPath = Text::Cut("D:\\install.ini");
  app.SourceFolder = Text::Cut("D:");
  app.WindowRect = {0, 0, spec.width, spec.height};
  app.WindowPos.x = spec.x;
  app.WindowPos.y = spec.y;
  std::atomic<std::uint8_t> running{1};
  std::thread flow([&] {
    if (mode == "templates") {
      for (const DialogTemplate* t :
           {&InstMenuTemplate(), &InstMenu1Template(), &NormalSummaryTemplate(), &FullSummaryTemplate(),
            &CustomSelectionTemplate(), &AddSelectionTemplate(), &UninstallTemplate()}) {
        Ending handler;
        const int result = services.ui.RunDialog(*t, handler);
        out << "ended " << t->name << " " << result << std::endl;
      }
    } else {
      const int result = mode == "uninstall" ? dialogs::PrepareUninstall(app, job, services)
                                             : dialogs::PrepareInstall(app, services);
      out << "result " << result << "\n";
      for (int i = 0; i < app.TitleCount; ++i) {
        const GameEntry& t = app.TitleTable[static_cast<std::size_t>(i)];
        out << "title " << i << " " << int{t.gameStatus} << " " << int{t.voiceStatus} << " "
            << int{t.bgmStatus} << "\n";
      }
      out << "save \"" << app.SaveFileKeep.c_str() << "\"" << std::endl;
    }
    running.store(0);
    // The loop sleeps until something wakes it: told nothing, it would
    // wait for the next event to see the flag.
    services.window.WakeLoop();
  });
  services.window.RunMessageLoop(running);
  backend->LoopEnded();
  flow.join();
  return 0;
}
