#include "platform/gtk/main_thread.h"

#include <memory>

namespace ostrel::platform::gtk {

MainThread::MainThread() : id_(std::this_thread::get_id()) {}

MainThread::~MainThread() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (source_ != 0) g_source_remove(source_);
  source_ = 0;
}

void MainThread::Post(std::function<void()> work) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (closed_.load()) return;
  queue_.push_back(std::move(work));
  // One idle source drains everything queued; it runs at default priority
  // so that a stream of input or drawing cannot starve it.
  if (source_ != 0) return;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  // Work may wait for a modal answer and so run the main context again from
  // inside this source; it must be dispatched again there, or work queued
  // meanwhile (the box itself) would never run.
  g_source_set_can_recurse(source, TRUE);
  g_source_set_callback(source, &MainThread::Drain, this, nullptr);
  source_ = g_source_attach(source, nullptr);
  g_source_unref(source);
}

bool MainThread::Call(const std::function<void()>& work) {
  if (IsCurrent()) {
    if (closed_.load()) return false;
    work();
    return true;
  }
  auto done = std::make_shared<Mailbox<bool>>();
  Post([&work, done] {
    work();
    done->Push(true);
  });
  // The work refers to the caller's stack, so the caller stays until it has
  // run or can never run (the queue is dropped when closed).
  return done->Take(*this).has_value();
}

void MainThread::Close() {
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_.store(true);
    dropped.swap(queue_);
  }
}

gboolean MainThread::Drain(gpointer self) {
  auto* main = static_cast<MainThread*>(self);
  for (;;) {
    std::function<void()> work;
    {
      std::lock_guard<std::mutex> lock(main->mutex_);
      if (main->queue_.empty() || main->closed_.load()) {
        // A nested dispatch may have ended this source already and a newer
        // one been scheduled since: only our own id is forgotten.
        GSource* current = g_main_current_source();
        if (current != nullptr && g_source_get_id(current) == main->source_) main->source_ = 0;
        return G_SOURCE_REMOVE;
      }
      work = std::move(main->queue_.front());
      main->queue_.pop_front();
    }
    work();
  }
}

}  // namespace ostrel::platform::gtk
