/*
 * Makes threads for the program and reports a refusal as false, so readiness is polled only once a
 * thread exists.
 */
#include "core/thread_start.h"

#include <system_error>
#include <utility>

namespace ostrel {

bool StartStdThread(std::function<void()> body, std::thread& thread) {
  try {
    // thread must not be joinable here: assigning over a running thread ends the program.
    thread = std::thread(std::move(body));
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

bool StartAndWaitReady(std::thread& thread, std::function<void()> body, const std::function<bool()>& ready,
                       const std::function<void()>& pause, const ThreadStarter& start) {
  if (!start(std::move(body), thread)) return false;
  while (!ready()) pause();
  return true;
}

}  // namespace ostrel
