// The Linux Processes service: command lines split and quoted by the
// Windows rules, named mutexes as file locks (also across processes and
// handed over to a started one), and starting host programs.
#include "platform/linux/processes.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/linux/posix_files.h"
#include "unit/platform/scratch_folder.h"

namespace ostrel::platform {
namespace {

using testing::Cp;
using testing::ReadHostFile;
using testing::ScratchFolder;
using testing::WriteHostFile;

// ------------------------------------------------------- command lines ---

TEST(SplitCommandLine, FollowsTheWindowsRules) {
  struct Case {
    std::string line;
    std::vector<std::string> args;
  };
  // Before a quote, backslashes count in pairs: each pair gives one backslash, and an odd one left
  // over makes the quote literal. So a\\"b c" gives a\b c, with the quote opening a part, while
  // a\\\"b gives a\"b. The program name has its own rule: in "C:\a\"b c the second quote closes it
  // despite the backslash, and b starts the next argument.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"prog", {"prog"}},
      {"  prog  a   b ", {"prog", "a", "b"}},
      {"prog\ta\tb", {"prog", "a", "b"}},
      // The program name takes no escapes; a quoted one ends at the next quote.
      {R"("C:\Program Files\x.exe" del)", {R"(C:\Program Files\x.exe)", "del"}},
      {R"(C:\dir\x.exe a)", {R"(C:\dir\x.exe)", "a"}},
      {R"("C:\a\"b c)", {R"(C:\a\)", "b", "c"}},
      // Quoted parts may sit inside an argument.
      {R"(p path/"D:\My Disc")", {"p", R"(path/D:\My Disc)"}},
      {R"(p "a b" c)", {"p", "a b", "c"}},
      {R"(p "")", {"p", ""}},
      {R"(p a"" b)", {"p", "a", "b"}},
      // Backslashes: literal unless they stand before a quote.
      {R"(p a\b c\\d)", {"p", R"(a\b)", R"(c\\d)"}},
      {R"(p a\"b)", {"p", R"(a"b)"}},
      {R"(p a\\"b c")", {"p", R"(a\b c)"}},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}},
      {R"(p "C:\\" x)", {"p", R"(C:\)", "x"}},
      {R"(p "a\"b")", {"p", R"(a"b)"}},
      // "" inside a quoted part is a literal quote.
      {R"(p "a""b" c)", {"p", R"(a"b)", "c"}},
      // An unclosed quote runs to the end.
      {R"(p "a b)", {"p", "a b"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.args) << c.line;
  }
}

TEST(SplitCommandLine, ASecondByteOfBackslashIsNoEscape) {
  // 表 is 0x95 0x5C in CP932: its second byte must not escape the quote.
  const std::string hyo = Cp("表");
  ASSERT_EQ(hyo, std::string("\x95\x5C"));
  // Read byte by byte, the 0x5C at the end of 表 would escape the closing quote, and x would become
  // part of the same argument. The split has to step over two-byte characters as a whole.
  EXPECT_EQ(SplitCommandLine("p \"D:\\" + hyo + "\" x"), (std::vector<std::string>{"p", "D:\\" + hyo, "x"}));
  // Quoting needs the same care: backslashes before the closing quote are doubled, but this 0x5C
  // is half a character and must stay single.
  EXPECT_EQ(QuoteCommandLineArgument("D:\\" + hyo), "\"D:\\" + hyo + "\"");
}

TEST(QuoteCommandLineArgument, RoundTripsThroughTheSplit) {
  // The samples that end in a backslash are the critical ones: once in quotes, that backslash
  // stands directly before the closing quote.
  const std::string samples[] = {
      "",
      "plain",
      R"(C:\Program Files\Game)",
      R"(C:\)",
      R"(D:\a b\\)",
      R"(say "hi")",
      R"(tail\")",
      R"(\\server\share)",
      "tab\there",
      Cp("Ｄ:\\ゲーム 表\\"),
  };
  for (const std::string& s : samples) {
    const std::string quoted = QuoteCommandLineArgument(s);
    EXPECT_EQ(quoted.front(), '"') << s;
    // The argument behind the sample shows whether the quoting ended where it should; an escaped
    // closing quote would swallow next.
    const auto args = SplitCommandLine("prog " + quoted + " next");
    EXPECT_EQ(args, (std::vector<std::string>{"prog", s, "next"})) << quoted;
  }
  // The program name position takes a quoted path with blanks as well.
  const auto args = SplitCommandLine(QuoteCommandLineArgument(R"(Z:\tmp\my dir\install)") + " del");
  // The first position is split without escapes, so a quoted value comes back unchanged there only
  // if quoting had nothing to escape. This path has blanks but neither quotes nor a final
  // backslash.
  EXPECT_EQ(args, (std::vector<std::string>{R"(Z:\tmp\my dir\install)", "del"}));
}

TEST(MutexFileName, StaysInItsFolderAndKeepsNamesApart) {
  EXPECT_EQ(MutexFileName("Ostrel_Install", 1000), "ostrel-mutex-1000-Ostrel_Install.lock");
  const std::string traps[] = {"../../etc/passwd", "a/b", "Global\\x", "..", "a\nb", Cp("ミューテックス")};
  for (const std::string& name : traps) {
    const std::string file = MutexFileName(name, 7);
    EXPECT_EQ(file.find('/'), std::string::npos) << file;
    EXPECT_EQ(file.find('\\'), std::string::npos) << file;
    EXPECT_TRUE(file.starts_with("ostrel-mutex-7-")) << file;
  }
  // The escape sign needs escaping too. If only the slash were turned into %2F, both names would
  // lead to one file, and two unrelated mutexes would block each other.
  EXPECT_NE(MutexFileName("a/b", 7), MutexFileName("a%2Fb", 7));
  EXPECT_NE(MutexFileName("a", 7), MutexFileName("a", 8));
  // Long names are cut but stay distinct.
  const std::string longA(300, 'x');
  // The two names agree in their first 300 characters, so cutting alone would make them equal; the
  // file name has to keep something that depends on the whole. The limit of 200 stays below the
  // 255 bytes that Linux file systems commonly allow for one name.
  const std::string longB = longA + "y";
  EXPECT_LE(MutexFileName(longA, 7).size(), 200u);
  EXPECT_NE(MutexFileName(longA, 7), MutexFileName(longB, 7));
}

// -------------------------------------------------------------- fixture ---

class ProcessesTest : public ::testing::Test {
 protected:
  // Everything the service would otherwise draw from its surroundings is given here in settings_:
  // the lock folder, the fallback for it and the search path. Tests copy the settings and change
  // single fields. The run folder is open to its owner alone.
  ProcessesTest() {
    std::filesystem::create_directories(runtime_ / "run");
    std::filesystem::permissions(runtime_ / "run", std::filesystem::perms::owner_all);
    settings_.runtimeDir = runtime_ / "run";
    settings_.tempDir = runtime_.path();
    settings_.searchPath = "/usr/bin:/bin";
  }

  // A Files service where Z: is the host root, as in the default map.
  std::unique_ptr<PosixFiles> MakeFiles() {
    std::vector<DriveEntry> drives = {{'Z', "/", DriveType::Fixed}};
    return std::make_unique<PosixFiles>(std::make_unique<DriveMap>(std::move(drives)), "/tmp");
  }

  ScratchFolder runtime_;
  ProcessSettings settings_;
  // The tests hand this object on as *files_ and it stays owned by the fixture, so one Files
  // service can serve several LinuxProcesses at a time.
  std::unique_ptr<PosixFiles> files_ = MakeFiles();
};

// Runs body in a child process and returns its exit status (0..255).
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  // The child leaves by _exit, so neither the test framework's shutdown nor the destructors of
  // objects copied by fork run in it. Its exit status is all that comes back; a failed expectation
  // inside body would not reach the parent.
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal gives -1, which no exit status can equal, so a crash is not mistaken for an
  // answer.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Waits for a condition that another process brings about; the limit only
// keeps a failing test from hanging.
template <typename Condition>
bool Eventually(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A last look after the deadline, for a condition that came true during the final sleep.
  return condition();
}

// -------------------------------------------------------------- mutexes ---

TEST_F(ProcessesTest, AMutexIsHeldRefusedAndReleased) {
  // Two services on the same folder act as two programs would. A flock lock belongs to the opened
  // file and not to the process, so a second open conflicts even within one process; the refusals
  // below rest on that.
  LinuxProcesses a(*files_, settings_);
  LinuxProcesses b(*files_, settings_);
  EXPECT_FALSE(a.MutexExists("Ostrel_Install"));
  auto held = a.AcquireMutex("Ostrel_Install");
  ASSERT_NE(held, nullptr);
  EXPECT_TRUE(a.MutexExists("Ostrel_Install"));
  EXPECT_TRUE(b.MutexExists("Ostrel_Install"));
  EXPECT_EQ(b.AcquireMutex("Ostrel_Install"), nullptr);
  EXPECT_EQ(a.AcquireMutex("Ostrel_Install"), nullptr);  // another handle in this process
  EXPECT_FALSE(b.MutexExists("ostrel_install"));         // names are case-sensitive
  auto other = b.AcquireMutex("Other");
  EXPECT_NE(other, nullptr);
  held.reset();
  EXPECT_FALSE(b.MutexExists("Ostrel_Install"));
  // The result is a temporary, so this acquisition is released again at the end of the line.
  EXPECT_NE(b.AcquireMutex("Ostrel_Install"), nullptr);
}

TEST_F(ProcessesTest, AnUnnamedMutexNeverBlocks) {
  LinuxProcesses p(*files_, settings_);
  // Both handles are alive together. An empty name gives a handle without any exclusion, and
  // MutexExists does not report it even while they are held.
  auto first = p.AcquireMutex("");
  auto second = p.AcquireMutex("");
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_FALSE(p.MutexExists(""));
}

TEST_F(ProcessesTest, TheLockFilesLieInTheRuntimeFolderOrAPrivateTempFolder) {
  LinuxProcesses p(*files_, settings_);
  const auto path = p.MutexPath("../x");
  ASSERT_TRUE(path);
  EXPECT_EQ(std::filesystem::path(*path).parent_path(), runtime_ / "run");

  ProcessSettings noRuntime = settings_;
  // Without a runtime folder the lock files go to a folder named after the user's number below the
  // temporary folder. MutexPath makes it on demand, with access for the owner only.
  noRuntime.runtimeDir.clear();
  LinuxProcesses q(*files_, noRuntime);
  const auto fallback = q.MutexPath("x");
  ASSERT_TRUE(fallback);
  const auto folder = std::filesystem::path(*fallback).parent_path();
  EXPECT_EQ(folder, runtime_ / ("ostrel-" + std::to_string(getuid())));
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  auto held = q.AcquireMutex("x");
  EXPECT_NE(held, nullptr);
  EXPECT_TRUE(q.MutexExists("x"));

  // A folder of that name that is open to others is not trusted.
  ProcessSettings open = noRuntime;
  open.tempDir = runtime_ / "shared";
  const std::string shared = runtime_ / ("shared/ostrel-" + std::to_string(getuid()));
  std::filesystem::create_directories(shared);
  // Set in a step of its own, because the mode of a newly made folder is cut down by the process's
  // umask.
  std::filesystem::permissions(shared, std::filesystem::perms::all);
  LinuxProcesses r(*files_, open);
  // The existing folder is neither used nor tightened into use: with the wrong permissions there
  // is no lock path at all.
  EXPECT_FALSE(r.MutexPath("x"));
}

TEST_F(ProcessesTest, AMutexIsSeenAcrossProcessesAndFreedWhenItsHolderDies) {
  LinuxProcesses p(*files_, settings_);
  auto held = p.AcquireMutex("Ostrel_Install");
  ASSERT_NE(held, nullptr);
  // Another process is refused while we hold it...
  EXPECT_EQ(InChild([&] {
              // The child has inherited the parent's locked descriptor, but its own service opens
              // the file anew, and that second opening is refused. The body returns 1 for the
              // expected outcome.
              LinuxProcesses child(*files_, settings_);
              return child.AcquireMutex("Ostrel_Install") == nullptr ? 1 : 0;
            }),
            1);
  held.reset();
  // ...and gets it once we let go.
  EXPECT_EQ(InChild([&] {
              LinuxProcesses child(*files_, settings_);
              return child.AcquireMutex("Ostrel_Install") != nullptr ? 1 : 0;
            }),
            1);

  // A holder that dies without a word frees the mutex.
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    LinuxProcesses child(*files_, settings_);
    auto mine = child.AcquireMutex("Ostrel_Install");
    const char c = mine ? 'y' : 'n';
    [[maybe_unused]] auto w = write(ready[1], &c, 1);
    pause();
    _exit(0);
  }
  char c = 0;
  // Blocks until the child has tried for the mutex, so the checks below need no waiting time. The
  // child then stays in pause and keeps its handle.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_TRUE(p.MutexExists("Ostrel_Install"));
  EXPECT_EQ(p.AcquireMutex("Ostrel_Install"), nullptr);
  // SIGKILL cannot be caught, so no destructor runs in the holder. The lock goes because the
  // kernel closes the descriptors of a dead process.
  kill(holder, SIGKILL);
  // The wait has to come before the checks: kill only sends the signal, and the lock may still be
  // held until the child is really gone.
  waitpid(holder, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  EXPECT_FALSE(p.MutexExists("Ostrel_Install"));
  EXPECT_NE(p.AcquireMutex("Ostrel_Install"), nullptr);
}

TEST_F(ProcessesTest, AHandedOverDescriptorIsAdoptedByTheSameName) {
  LinuxProcesses parent(*files_, settings_);
  auto held = parent.AcquireMutex("Ostrel_Install");
  ASSERT_NE(held, nullptr);
  // The descriptor is not part of the general mutex handle; the cast relies on the Linux service
  // handing out FlockMutex objects for named mutexes.
  const int fd = static_cast<FlockMutex&>(*held).fd();

  // The child sees the descriptor as the new process would: named in its
  // settings. Only the matching name adopts it; the parent then lets go
  // and the mutex is still held by the child alone.
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  const pid_t child = fork();
  if (child == 0) {
    ProcessSettings inherited = settings_;
    // The list also carries a word that is no number and descriptor 2, which is open but is not
    // the lock file. Both have to be passed over without spoiling the valid entry behind them.
    inherited.inherited = "notanumber,2," + std::to_string(fd);
    LinuxProcesses p(*files_, inherited);
    const bool otherRefused = p.AcquireMutex("Other") != nullptr;  // unrelated, its own file
    // A fresh open would be refused here, as the parent still holds the lock. It succeeds because
    // the inherited descriptor shares the parent's opened file and so its lock.
    auto adopted = p.AcquireMutex("Ostrel_Install");
    const char c = adopted && otherRefused ? 'y' : 'n';
    [[maybe_unused]] auto w = write(toParent[1], &c, 1);
    char go = 0;
    [[maybe_unused]] auto r = read(toChild[0], &go, 1);
    // Still ours after the parent's handle is gone.
    auto again = p.AcquireMutex("Ostrel_Install");
    // A second request for the same name has to be refused: an inherited descriptor is adopted
    // once and not given out again. Status 2 tells this failure from success.
    _exit(again == nullptr && p.MutexExists("Ostrel_Install") ? 0 : 2);
  }
  char c = 0;
  ASSERT_EQ(read(toParent[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  // The parent's handle may only close its descriptor. An explicit unlock would act on the opened
  // file that both processes share and would take the lock from the child as well.
  held.reset();
  EXPECT_TRUE(parent.MutexExists("Ostrel_Install"));
  EXPECT_EQ(parent.AcquireMutex("Ostrel_Install"), nullptr);
  ASSERT_EQ(write(toChild[1], "g", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The child has been waited for, so the last descriptor on the lock is closed and the mutex is
  // free.
  EXPECT_FALSE(parent.MutexExists("Ostrel_Install"));
  for (int p : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(p);
}

// ------------------------------------------------------------- starting ---

// The drive form (through Z:) of a host path.
std::string ZPath(const std::string& host) {
  // Turns /tmp/a into Z:\tmp\a, so the host path has to be absolute. The bytes are not converted
  // to CP932; it suits ASCII paths only.
  std::string out = "Z:";
  for (char ch : host) out.push_back(ch == '/' ? '\\' : ch);
  return out;
}

void WriteScript(const std::string& path, const std::string& body) {
  // The first line names the interpreter and the permissions include the execute bit; Start needs
  // both to run the text as a program.
  WriteHostFile(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

TEST_F(ProcessesTest, StartsAHostProgramInAFolderWithBlanks) {
  ScratchFolder scratch;
  const std::string dir = scratch / "my games";
  const std::string out = dir + "/out.txt";
  // The script writes to a .tmp file and renames it at the end. A rename shows the file complete
  // or not at all, so the wait below may go by existence alone. The other scripts here report in
  // the same way.
  WriteScript(dir + "/run me.sh", "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"" + out +
                                      ".tmp\"\n"
                                      "pwd >> \"" +
                                      out + ".tmp\"\nmv \"" + out + ".tmp\" \"" + out + "\"\n");
  LinuxProcesses p(*files_, settings_);
  const std::string line = QuoteCommandLineArgument(ZPath(dir + "/run me.sh")) + " " +
                           QuoteCommandLineArgument(Cp("D:\\セーブ データ\\")) + " del";
  ASSERT_TRUE(p.Start(line.c_str(), ZPath(dir).c_str(), nullptr));
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(out); }));
  // The brackets show where each argument begins and ends: blanks and the final backslash
  // survived. The CP932 argument arrives in UTF-8, but it is not turned into a host path. The last
  // part is the working folder.
  EXPECT_EQ(ReadHostFile(out), "[D:\\セーブ データ\\][del]" + dir + "\n");
}

TEST_F(ProcessesTest, StartRefusesWhatCannotRun) {
  ScratchFolder scratch;
  WriteHostFile(scratch / "data.txt", "not a program");
  WriteScript(scratch / "ok.sh", "exit 0\n");
  LinuxProcesses p(*files_, settings_);
  EXPECT_FALSE(p.Start("", "", nullptr));
  EXPECT_FALSE(p.Start(ZPath(scratch / "missing").c_str(), "", nullptr));
  EXPECT_FALSE(p.Start(ZPath(scratch / "data.txt").c_str(), "", nullptr));
  EXPECT_FALSE(p.Start("Q:\\unmapped.exe", "", nullptr));
  // The program itself can run, as the next line shows with an empty folder; the working folder
  // alone causes the refusal. Start reports this in its own result, not through a child that fails
  // later.
  EXPECT_FALSE(p.Start(ZPath(scratch / "ok.sh").c_str(), ZPath(scratch / "nofolder").c_str(), nullptr));
  EXPECT_TRUE(p.Start(ZPath(scratch / "ok.sh").c_str(), "", nullptr));
}

TEST_F(ProcessesTest, AWindowsProgramRunsThroughWineWhenItIsOnThePath) {
  ScratchFolder scratch;
  const std::string game = scratch / "GAME.EXE";
  WriteHostFile(game, "MZ\x90\x00 a Windows program");
  const std::string out = scratch / "wine.txt";
  WriteScript(scratch / "bin/wine",
              "printf '%s|' \"$@\" > \"" + out + ".tmp\"; mv \"" + out + ".tmp\" \"" + out + "\"\n");
  const std::string line = QuoteCommandLineArgument(ZPath(game)) + " -w";

  ProcessSettings noWine = settings_;
  // Neither entry leads to a wine program: the first folder does not exist and the second is
  // relative. Start then fails for a Windows program.
  noWine.searchPath = scratch / "nothing" + ":relative/bin";
  EXPECT_FALSE(LinuxProcesses(*files_, noWine).Start(line.c_str(), "", nullptr));

  ProcessSettings withWine = settings_;
  // The leading colon makes an empty first entry, which must not end the search before bin is
  // reached.
  withWine.searchPath = ":" + scratch / "bin";
  ASSERT_TRUE(LinuxProcesses(*files_, withWine).Start(line.c_str(), "", nullptr));
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(out); }));
  // Wine is given the host path of the program, not the Z: form from the command line; the
  // remaining arguments follow unchanged.
  EXPECT_EQ(ReadHostFile(out), game + "|-w|");
}

TEST_F(ProcessesTest, InAWinePrefixAWindowsProgramRunsInItsFolderWithThePrefixAndTheJapaneseCodePage) {
  ScratchFolder scratch;
  const std::string folder = scratch / "Program Files/Game";
  const std::string game = folder + "/GAME.EXE";
  WriteHostFile(game, "MZ\x90\x00 a Windows program");
  const std::string out = scratch / "wine.txt";
  WriteScript(scratch / "bin/wine",
              "printf '%s|%s|%s|%s' \"$WINEPREFIX\" \"$LC_ALL\" \"$(pwd)\" \"$*\" > \"" + out +
                  ".tmp\"; mv \"" + out + ".tmp\" \"" + out + "\"\n");
  ProcessSettings settings = settings_;
  settings.searchPath = scratch / "bin";
  // The prefix is what switches on the surroundings checked below: WINEPREFIX, the Japanese locale
  // and, if the caller names no folder, the program's own folder as the working folder.
  settings.winePrefix = scratch / "prefix";
  LinuxProcesses p(*files_, settings);
  ASSERT_TRUE(p.Start((QuoteCommandLineArgument(ZPath(game)) + " -w").c_str(), "", nullptr));
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(out); }));
  EXPECT_EQ(ReadHostFile(out), scratch / "prefix" + "|ja_JP.UTF-8|" + folder + "|" + game + " -w");

  // A folder the caller names is kept.
  std::filesystem::remove(out);
  ASSERT_TRUE(p.Start(QuoteCommandLineArgument(ZPath(game)).c_str(), ZPath(scratch.path()).c_str(), nullptr));
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(out); }));
  EXPECT_EQ(ReadHostFile(out), scratch / "prefix" + "|ja_JP.UTF-8|" + scratch.path() + "|" + game);
}

TEST_F(ProcessesTest, AStartedProgramTakesTheMutexOverWithoutAGap) {
  ScratchFolder scratch;
  const std::string gate = scratch / "gate";
  const std::string seen = scratch / "seen";
  // The program reports the descriptor it was told about, then holds it
  // until the test opens the gate.
  WriteScript(scratch / "copy.sh", "echo \"$OSTREL_INHERITED_MUTEX\" > \"" + seen + ".tmp\"; mv \"" + seen +
                                       ".tmp\" \"" + seen +
                                       "\"\n"
                                       "while [ ! -e \"" +
                                       gate + "\" ]; do sleep 0.01; done\n");
  LinuxProcesses disc(*files_, settings_);
  auto held = disc.AcquireMutex("Ostrel_Install");
  ASSERT_NE(held, nullptr);
  // The handle is only lent: held stays with the caller, and the program gets the open descriptor
  // by inheritance. The lock is at no time released and taken again, so nobody can step in
  // between.
  ASSERT_TRUE(disc.Start(ZPath(scratch / "copy.sh").c_str(), "", held.get()));
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(seen); }));
  // The descriptor keeps its number in the started program, so the value in the variable can be
  // used there as it is.
  EXPECT_EQ(ReadHostFile(seen), std::to_string(static_cast<FlockMutex&>(*held).fd()) + "\n");

  // The disc instance ends; the copy still holds the mutex.
  held.reset();
  EXPECT_TRUE(disc.MutexExists("Ostrel_Install"));
  EXPECT_EQ(disc.AcquireMutex("Ostrel_Install"), nullptr);

  // A program started without a hand-over gets neither the descriptor nor
  // the variable.
  const std::string plain = scratch / "plain";
  // The brackets make an unset variable visible as [], which differs from a script that wrote
  // nothing.
  WriteScript(scratch / "plain.sh", "echo \"[$OSTREL_INHERITED_MUTEX]\" > \"" + plain + ".tmp\"; mv \"" +
                                        plain + ".tmp\" \"" + plain + "\"\n");
  ASSERT_TRUE(disc.Start(ZPath(scratch / "plain.sh").c_str(), "", nullptr));
  ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(plain); }));
  EXPECT_EQ(ReadHostFile(plain), "[]\n");

  WriteHostFile(gate, "");
  // The test does not wait for the script itself. It notices the gate on its next round and ends a
  // little later, so the release has to be polled for.
  EXPECT_TRUE(Eventually([&] { return !disc.MutexExists("Ostrel_Install"); }));
}

TEST_F(ProcessesTest, TheRunningExecutableHasADrivePath) {
  LinuxProcesses p(*files_, settings_);
  const auto self = p.ExecutablePath();
  ASSERT_TRUE(self);
  // The way there and back has to meet the executable's real path with links resolved. It works
  // because Z: shows the whole host; without such a drive the path might have no drive form.
  EXPECT_EQ(files_->HostPath(self->c_str()), std::filesystem::canonical("/proc/self/exe").string());
}

}  // namespace
}  // namespace ostrel::platform
