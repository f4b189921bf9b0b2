#include "platform/headless/stage.h"

namespace ostrel::platform::headless {

Stage::Stage(Transcript& transcriptOut, int width, int height, Terminate terminate)
    : transcript(transcriptOut), screenWidth(width), screenHeight(height), terminate_(std::move(terminate)) {}

void Stage::TriggerScript() {
  std::function<void()> start;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!scriptAllowed || scriptStarted) return;
    scriptStarted = true;
    start = startScript;
  }
  // Runs on a copy and without the lock, so the script's start may lock the mutex itself.
  if (start) start();
}

void Stage::Fail(std::string_view line) {
  if (failed_.exchange(true)) return;
  transcript.WriteLast(line);
  transcript.WriteLast("exit 3");
  terminate_(3);
  // Only a test's recorder returns: let everything that waits go on.
  std::lock_guard<std::mutex> lock(mutex);
  scriptDone = true;
  changed.notify_all();
}

bool Stage::PointerOnWindow() const {
  const int x = pointerX.load();
  const int y = pointerY.load();
  if (x < 0 || y < 0 || x >= windowWidth || y >= windowHeight) return false;
  if (!region) return true;
  for (const RegionRect& r : region->rects) {
    // Right and bottom edges are exclusive: left 10 and right 20 cover x from 10 to 19.
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  }
  return false;
}

void Stage::ReleaseActionOf(std::thread::id thread) {
  const auto it = runningActions.find(thread);
  if (it == runningActions.end()) return;
  it->second->done = true;
  runningActions.erase(it);
  changed.notify_all();
}

}  // namespace ostrel::platform::headless
