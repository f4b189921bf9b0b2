// `ostrel preview DISC [-o FILE.png] [--automation FILE] [--screen WxH]`:
// the product's menu run headless, its frames as PNG files.
//
// The run is the real program's, from the build, started as a user starts
// it from the disc: the disc is CD-ROM drive D:, so the program copies
// itself to the temporary folder, shows the menu from there and leaves a
// cleaner behind. Everything the run writes (its drives C: and T:, key
// store, locks, caches, transcript and frames) lies in one temporary folder
// that is removed afterwards; the disc is only read, through a view of
// links to its entries with the build's program put in beside them.
//
// Without an automation script the preview is the first frame. With one,
// every `shot` of the script becomes a frame FILE-N.png (N from 1, in the
// order of the script) and FILE.png is a contact sheet of them all.
#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ascii.h"
#include "platform/headless/automation_script.h"
#include "tools/commands.h"
#include "tools/png_file.h"
#include "tools/reaper.h"

extern char** environ;

namespace ostrel::tools {
namespace {

namespace fs = std::filesystem;

// The headless run ends itself after this many seconds; the preview waits
// a little longer for the cleaner before it gives up on the processes.
constexpr int kRunSeconds = 60;
constexpr std::chrono::seconds kReapLimit(kRunSeconds + 30);

struct Options {
  fs::path disc;
  fs::path output = "preview.png";
  fs::path automation;
  std::string screen;
  fs::path program = OSTREL_INSTALL_PROGRAM;
};

int Usage() {
  std::fputs("usage: ostrel preview DISC [-o FILE.png] [--automation FILE] [--screen WxH] [--program FILE]\n",
             stderr);
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "ostrel preview: %s\n", message.c_str());
  return 1;
}

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A string of the automation script: in quotes, with \ and " escaped.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool ValidScreen(const std::string& s) {
  const std::size_t x = s.find('x');
  if (x == 0 || x == std::string::npos || x + 1 == s.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i != x && (s[i] < '0' || s[i] > '9')) return false;
  }
  return true;
}

// The scratch machine of one run, removed with everything in it.
class Scratch {
 public:
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "ostrel-preview-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) root_ = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  bool Made() const { return !root_.empty(); }
  fs::path operator/(const char* name) const { return root_ / name; }

 private:
  fs::path root_;
};

// The disc as the run sees it: a link to each of its entries, and the
// build's program where the disc's own would be.
bool MakeDiscView(const Options& options, const fs::path& view, std::string& error) {
  std::error_code ec;
  fs::create_directories(view, ec);
  const fs::path disc = fs::absolute(options.disc, ec);
  for (const fs::directory_entry& entry : fs::directory_iterator(disc, ec)) {
    const std::string name = entry.path().filename().string();
    if (EqualsIgnoringAsciiCase(name, "install")) continue;
    fs::create_symlink(entry.path(), view / name, ec);
    if (ec) {
      error = "cannot link " + entry.path().string() + ": " + ec.message();
      return false;
    }
  }
  if (ec) {
    error = "cannot read " + options.disc.string() + ": " + ec.message();
    return false;
  }
  // A copy, not a link: the program finds its companions beside its own file.
  fs::copy_file(options.program, view / "install", ec);
  if (ec) {
    error = "cannot copy the program " + options.program.string() + ": " + ec.message();
    return false;
  }
  return true;
}

// The automation the run plays, and the shot files it writes in order.
bool MakeAutomation(const Options& options, const fs::path& shots, std::string& script,
                    std::vector<fs::path>& frames, std::string& error) {
  if (options.automation.empty()) {
    frames.push_back(shots / "1.bmp");
    script = "expect \"frame 1\"\nshot " + Quoted(frames[0].string()) + "\nclose\nend\n";
    return true;
  }
  std::ifstream in(options.automation, std::ios::binary);
  if (!in) {
    error = "cannot read " + options.automation.string();
    return false;
  }
  const std::string text = ReadWholeFile(options.automation);
  std::vector<platform::headless::Command> commands;
  if (!platform::headless::ParseAutomationScript(text, commands, error)) {
    error = options.automation.string() + ": " + error;
    return false;
  }
  // Each shot writes into the run's own folder instead of where it says.
  std::vector<std::string> lines;
  std::istringstream split(text);
  for (std::string line; std::getline(split, line);) lines.push_back(line);
  for (const platform::headless::Command& c : commands) {
    if (c.kind != platform::headless::CommandKind::Shot) continue;
    frames.push_back(shots / (std::to_string(frames.size() + 1) + ".bmp"));
    lines[static_cast<std::size_t>(c.line - 1)] = "shot " + Quoted(frames.back().string());
  }
  if (frames.empty()) {
    error = options.automation.string() + " takes no shot";
    return false;
  }
  for (const std::string& line : lines) script += line + "\n";
  // The run ends when the script is over, as a user closes the menu.
  const auto last = commands.empty() ? platform::headless::CommandKind::Wait : commands.back().kind;
  if (last == platform::headless::CommandKind::Close) script += "end\n";
  if (last != platform::headless::CommandKind::Close && last != platform::headless::CommandKind::End) {
    script += "close\nend\n";
  }
  return true;
}

std::vector<std::string> RunEnvironment(const Scratch& scratch, const Options& options) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("OSTREL_", 0) == 0 || entry.rfind("TMPDIR=", 0) == 0 || entry.rfind("XDG_", 0) == 0) {
      continue;
    }
    env.push_back(entry);
  }
  env.push_back("OSTREL_PLATFORM=headless");
  env.push_back("OSTREL_DRIVES=C:=" + (scratch / "c").string() + ":fixed;D:=" + (scratch / "disc").string() +
                ":cdrom;T:=" + (scratch / "tmp").string() + ":fixed");
  env.push_back("OSTREL_REGISTRY=" + (scratch / "registry.sqlite3").string());
  env.push_back("OSTREL_TRANSCRIPT=" + (scratch / "transcript.txt").string());
  env.push_back("OSTREL_AUTOMATION=" + (scratch / "automation.txt").string());
  env.push_back("OSTREL_TIMEOUT=" + std::to_string(kRunSeconds));
  if (!options.screen.empty()) env.push_back("OSTREL_SCREEN=" + options.screen);
  env.push_back("TMPDIR=" + (scratch / "tmp").string());
  env.push_back("XDG_RUNTIME_DIR=" + (scratch / "run").string());
  env.push_back("XDG_DATA_HOME=" + (scratch / "data").string());
  env.push_back("XDG_CACHE_HOME=" + (scratch / "cache").string());
  env.push_back("XDG_CONFIG_HOME=" + (scratch / "config").string());
  return env;
}

// Starts the program from the disc and waits until every process of the
// run has ended: the disc instance, the menu it starts and the cleaner.
// False when it could not start or had to be stopped.
bool RunProgram(const Scratch& scratch, const Options& options, std::string& error) {
  AdoptOrphans();
  std::vector<std::string> env = RunEnvironment(scratch, options);
  std::vector<char*> envp;
  for (std::string& entry : env) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const std::string program = (scratch / "disc" / "install").string();
  const std::string errors = (scratch / "errors.txt").string();
  std::vector<char*> argv = {const_cast<char*>(program.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // What the program says on its own outputs is shown when the run fails.
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 2, 1);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    error = "cannot start " + program + ": " + std::strerror(spawned);
    return false;
  }
  if (ReapAll(kReapLimit) > 0) {
    error = "the run did not end within " + std::to_string(kReapLimit.count()) + " seconds";
    return false;
  }
  return true;
}

// What in the transcript says the run went wrong, or empty.
std::string RunTrouble(const std::string& transcript) {
  std::istringstream lines(transcript);
  for (std::string line; std::getline(lines, line);) {
    for (const char* sign : {"automation error", "automation timeout", "automation unfinished", " timeout"}) {
      if (line.find(sign) != std::string::npos) return line;
    }
  }
  return {};
}

fs::path Numbered(const fs::path& output, std::size_t n) {
  fs::path name = output;
  name.replace_filename(output.stem().string() + "-" + std::to_string(n) + output.extension().string());
  return name;
}

}  // namespace

int PreviewCommand(int argc, char** argv) {
  Options options;
  for (int i = 0; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "-o" && hasValue) {
      options.output = argv[++i];
    } else if (arg == "--automation" && hasValue) {
      options.automation = argv[++i];
    } else if (arg == "--screen" && hasValue) {
      options.screen = argv[++i];
      if (!ValidScreen(options.screen)) return Fail("--screen takes WIDTHxHEIGHT, such as 1024x768");
    } else if (arg == "--program" && hasValue) {
      options.program = argv[++i];
    } else if (options.disc.empty() && !arg.empty() && arg[0] != '-') {
      options.disc = arg;
    } else {
      return Usage();
    }
  }
  if (options.disc.empty()) return Usage();
  std::error_code ec;
  if (!fs::is_directory(options.disc, ec)) return Fail(options.disc.string() + " is no folder");
  if (!fs::is_regular_file(options.program, ec)) {
    return Fail("the program " + options.program.string() +
                " is missing (build it, or name one with --program)");
  }

  Scratch scratch;
  if (!scratch.Made()) return Fail("cannot make a temporary folder");
  for (const char* folder : {"c", "tmp", "run", "data", "cache", "config", "shots"}) {
    fs::create_directories(scratch / folder, ec);
  }
  std::string error;
  std::string script;
  std::vector<fs::path> shots;
  if (!MakeDiscView(options, scratch / "disc", error) ||
      !MakeAutomation(options, scratch / "shots", script, shots, error)) {
    return Fail(error);
  }
  std::ofstream(scratch / "automation.txt", std::ios::binary) << script;

  const bool ended = RunProgram(scratch, options, error);
  const std::string transcript = ReadWholeFile(scratch / "transcript.txt");
  const std::string trouble = RunTrouble(transcript);
  if (!ended || !trouble.empty()) {
    std::fprintf(stderr, "ostrel preview: %s\n--- transcript of the run\n%s%s",
                 ended ? ("the run failed: " + trouble).c_str() : error.c_str(), transcript.c_str(),
                 ReadWholeFile(scratch / "errors.txt").c_str());
    return 1;
  }

  std::vector<RgbImage> frames;
  for (const fs::path& shot : shots) {
    const std::string bytes = ReadWholeFile(shot);
    RgbImage frame;
    if (!RgbFromBmp(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), frame)) {
      std::fprintf(stderr,
                   "ostrel preview: the run wrote no frame for shot %zu\n--- transcript of the run\n%s",
                   frames.size() + 1, transcript.c_str());
      return 1;
    }
    frames.push_back(std::move(frame));
  }
  auto write = [&](const fs::path& path, const RgbImage& image) {
    if (!WritePng(path.string(), image, error)) {
      Fail("cannot write " + path.string() + ": " + error);
      return false;
    }
    std::printf("%s: %dx%d\n", path.string().c_str(), image.width, image.height);
    return true;
  };
  if (options.automation.empty()) return write(options.output, frames[0]) ? 0 : 1;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!write(Numbered(options.output, i + 1), frames[i])) return 1;
  }
  return write(options.output, ContactSheet(frames)) ? 0 : 1;
}

}  // namespace ostrel::tools
