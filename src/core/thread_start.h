// How the program starts its threads: the one place that turns the system's
// refusal to make a thread (which std::thread reports by throwing) into a
// false, and waits for a thread to say it is ready.
#pragma once

#include <functional>
#include <thread>

namespace ostrel {

// Starts body on a thread of its own, kept in thread; false when no thread
// can be made. Tests stand in for the system here.
using ThreadStarter = std::function<bool(std::function<void()> body, std::thread& thread)>;
bool StartStdThread(std::function<void()> body, std::thread& thread);

// Starts body and waits until ready() holds, calling pause() between looks;
// false, without waiting, when no thread could be made.
bool StartAndWaitReady(std::thread& thread, std::function<void()> body, const std::function<bool()>& ready,
                       const std::function<void()>& pause, const ThreadStarter& start = StartStdThread);

}  // namespace ostrel
