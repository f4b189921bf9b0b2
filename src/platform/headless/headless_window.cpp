#include "platform/headless/headless_window.h"

#include <cstring>

namespace ostrel::platform::headless {

bool HeadlessWindow::Create(const WindowSpec& spec, WindowEvents& events) {
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    // A second Create fails just as an empty size does, and a failed call leaves the stage as it
    // was.
    if (stage_.created || spec.width <= 0 || spec.height <= 0) return false;
    stage_.created = true;
    stage_.windowX = spec.x;
    stage_.windowY = spec.y;
    stage_.windowWidth = spec.width;
    stage_.windowHeight = spec.height;
    stage_.region = spec.region;
    stage_.events = &events;
    // SendClose compares its caller with this id, so the thread that creates the window has to be
    // the one that runs RunMessageLoop.
    stage_.windowThread = std::this_thread::get_id();
    stage_.changed.notify_all();
  }
  stage_.transcript.Write("window create " + std::to_string(spec.width) + "x" + std::to_string(spec.height) +
                          " at " + std::to_string(spec.x) + "," + std::to_string(spec.y) + " title=" +
                          QuoteCp932(spec.title.view()) + " shape=" + (spec.region ? "mask" : "rect"));
  // Called after the block above has released the mutex, because TriggerScript locks it again and
  // it is not recursive.
  stage_.TriggerScript();
  return true;
}

void HeadlessWindow::ScreenSize(int& width, int& height) {
  width = stage_.screenWidth;
  height = stage_.screenHeight;
}

std::uint64_t HeadlessWindow::Queue(WindowEvent::Kind kind, int exitCode) {
  WindowEvent event;
  event.kind = kind;
  event.exitCode = exitCode;
  // Tickets start at 1, which leaves 0 free to mean "nothing queued" in SendClose.
  event.ticket = stage_.nextTicket++;
  stage_.windowQueue.push_back(event);
  stage_.changed.notify_all();
  return event.ticket;
}

void HeadlessWindow::Dispatch(const WindowEvent& event) {
  WindowEvents* events = nullptr;
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    // The pointer is copied out so that the callback runs unlocked: a handler that calls PostQuit
    // or PostClose takes the same mutex.
    if (!stage_.destroyed) events = stage_.events;
  }
  // A destroyed window takes no more events; they are only counted handled.
  if (events != nullptr) {
    switch (event.kind) {
      case WindowEvent::Kind::Press:
        events->OnPress();
        break;
      case WindowEvent::Kind::PointerMove:
        events->OnPointerMove();
        break;
      case WindowEvent::Kind::Close:
        // A false answer keeps the window. After true, destroyed is set before OnDestroy runs, so
        // a close request made from inside that callback returns at once.
        if (events->OnClose()) {
          {
            std::lock_guard<std::mutex> lock(stage_.mutex);
            stage_.destroyed = true;
          }
          events->OnDestroy();
        }
        break;
      case WindowEvent::Kind::Quit:
        break;
    }
  }
  std::lock_guard<std::mutex> lock(stage_.mutex);
  // A close that SendClose dispatches directly carries ticket 0 and so never moves the mark.
  if (event.ticket > stage_.handledTicket) stage_.handledTicket = event.ticket;
  stage_.changed.notify_all();
}

int HeadlessWindow::RunMessageLoop(const std::atomic<std::uint8_t>& appRunning) {
  // Every queued event wakes the loop, and so does WakeLoop after appRunning
  // went to 0: an idle menu costs the loop nothing.
  while (appRunning.load() == 1) {
    WindowEvent event;
    {
      std::unique_lock<std::mutex> lock(stage_.mutex);
      if (stage_.windowQueue.empty()) {
        stage_.changed.wait(lock, [&] { return !stage_.windowQueue.empty() || appRunning.load() != 1; });
        // Back to the loop condition, since the wait may have ended because appRunning changed and
        // not because an event came.
        continue;
      }
      event = stage_.windowQueue.front();
      stage_.windowQueue.pop_front();
    }
    if (event.kind == WindowEvent::Kind::Quit) {
      Dispatch(event);
      // Events queued behind the quit stay in the queue undispatched.
      return event.exitCode;
    }
    Dispatch(event);
  }
  return 0;
}

void HeadlessWindow::WakeLoop() {
  // Under the lock: the loop is either before its look at appRunning or
  // already asleep, never in between.
  std::lock_guard<std::mutex> lock(stage_.mutex);
  stage_.changed.notify_all();
}

void HeadlessWindow::PostQuit(int exitCode) {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  Queue(WindowEvent::Kind::Quit, exitCode);
}

void HeadlessWindow::SendClose() {
  std::uint64_t ticket = 0;
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    if (!stage_.created || stage_.destroyed) return;
    if (stage_.windowThread != std::this_thread::get_id()) ticket = Queue(WindowEvent::Kind::Close);
  }
  if (ticket == 0) {
    // Sent from the window's own thread: the procedure runs at once.
    Dispatch(WindowEvent{WindowEvent::Kind::Close, 0, 0});
    return;
  }
  std::unique_lock<std::mutex> lock(stage_.mutex);
  // Compared with >=, as later events may be handled before this thread wakes. The ending flag is
  // the other way out, for when no loop is left to handle the ticket.
  stage_.changed.wait(lock, [&] { return stage_.handledTicket >= ticket || stage_.ending; });
}

void HeadlessWindow::PostClose() {
  std::lock_guard<std::mutex> lock(stage_.mutex);
  if (!stage_.created || stage_.destroyed) return;
  Queue(WindowEvent::Kind::Close);
}

void HeadlessWindow::Restore() { Show(); }

void HeadlessWindow::Show() {
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    // Only the first call writes the transcript line; a later Show or Restore changes nothing.
    if (!stage_.created || stage_.destroyed || stage_.shown) return;
    stage_.shown = true;
    stage_.changed.notify_all();
  }
  stage_.transcript.Write("window show");
}

void HeadlessWindow::Present(const FrameView& frame) {
  // Rows take at least 3 bytes a pixel: a width of 640 needs a stride of 1920 or more. The 64-bit
  // product keeps a huge width from overflowing int.
  if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0 ||
      static_cast<std::int64_t>(frame.stride) < static_cast<std::int64_t>(frame.width) * 3) {
    return;  // not a frame
  }
  // Whole rows are copied, padding included: a stride of 1920 and a height of 480 give 921600
  // bytes.
  const std::size_t bytes = static_cast<std::size_t>(frame.stride) * static_cast<std::size_t>(frame.height);
  std::uint64_t number = 0;
  {
    std::lock_guard<std::mutex> lock(stage_.frameMutex);
    stage_.framePixels.assign(frame.pixels, frame.pixels + bytes);
    stage_.frameWidth = frame.width;
    stage_.frameHeight = frame.height;
    stage_.frameStride = frame.stride;
    number = stage_.frameCount.load() + 1;
    // The line goes out before the count moves, so whoever sees frame N
    // counted finds its line written.
    stage_.transcript.Write("frame " + std::to_string(number));
    stage_.frameCount.store(number);
  }
  // Taken only once frameMutex is free, so the two locks are not nested here. Passing through the
  // mutex keeps a waiter that has just checked the count from missing the notification.
  std::lock_guard<std::mutex> lock(stage_.mutex);
  stage_.changed.notify_all();
}

bool HeadlessWindow::CursorClientPos(int& x, int& y) {
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    if (!stage_.created) return false;
  }
  // Until the script moves the pointer both values are kPointerOutside, and the call still returns
  // true.
  x = stage_.pointerX.load();
  y = stage_.pointerY.load();
  return true;
}

}  // namespace ostrel::platform::headless
