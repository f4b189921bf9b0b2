// How a Windows test program ends (see EndTestProgram).
//
// Wine faults when a process ends while one of its threads is still being
// started: the thread gets the signal that ends it before Wine has set it
// up, and the whole process dies of a segmentation fault after its last
// line. GoogleTest starts such a thread late: the first SCOPED_TRACE of a
// thread starts another one that watches it, and a short test ends the
// program moments later. So the program ends only once every thread of it
// has begun to run its own code, which each does after passing the TLS
// callback below.
#include <windows.h>

#include <tlhelp32.h>

#include <atomic>
#include <cstdio>

#include "win32/helpers.h"

namespace ostrel::test {
namespace {

std::atomic<int> runningThreads{1};  // the main thread needs no attach

void NTAPI CountThreads(PVOID, DWORD reason, PVOID) {
  if (reason == DLL_THREAD_ATTACH) ++runningThreads;
  if (reason == DLL_THREAD_DETACH) --runningThreads;
}

// The threads the system knows of in this process, started or not.
int ThreadsOfThisProcess() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 0;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

}  // namespace

int EndTestProgram(int result) {
  std::fflush(stdout);
  std::fflush(stderr);
  WaitUntil([] { return ThreadsOfThisProcess() <= runningThreads.load(); });
  TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
  return result;
}

}  // namespace ostrel::test

// Called for every thread before its own code runs (the C runtime's TLS
// callbacks lie between .CRT$XLA and .CRT$XLZ).
extern "C" __attribute__((used, section(".CRT$XLY"))) const PIMAGE_TLS_CALLBACK ostrelCountThreads =
    ostrel::test::CountThreads;
