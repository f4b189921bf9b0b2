#include "platform/headless/held_files.h"

#include "core/ascii.h"

namespace ostrel::platform::headless {
namespace {

class HeldFile final : public ForwardingFile {
 public:
  HeldFile(std::unique_ptr<File> inner, Stage& stage, std::string path)
      : ForwardingFile(std::move(inner)), stage_(stage), path_(std::move(path)) {}

  // The first read waits; a copy from this file reads through Read, and
  // is held as well.
  std::int64_t Read(void* buffer, std::size_t size) override {
    if (first_) {
      first_ = false;
      WaitForRelease();
    }
    return inner_->Read(buffer, size);
  }

 private:
  void WaitForRelease() {
    std::unique_lock<std::mutex> lock(stage_.mutex);
    if (stage_.holdReleased || stage_.ending || stage_.Failed()) return;
    stage_.holding = true;
    stage_.changed.notify_all();
    lock.unlock();
    stage_.transcript.Write("held " + QuoteCp932(path_));
    lock.lock();
    stage_.changed.wait(lock, [&] { return stage_.holdReleased || stage_.ending || stage_.Failed(); });
    stage_.holding = false;
  }

  Stage& stage_;
  const std::string path_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<File> HeldFiles::Open(const char* path, OpenMode mode) {
  std::unique_ptr<File> file = inner_.Open(path, mode);
  if (!file || mode != OpenMode::Read || path == nullptr) return file;
  {
    std::lock_guard<std::mutex> lock(stage_.mutex);
    if (stage_.heldPath.empty() || stage_.holdReleased || !EqualsIgnoringAsciiCase(stage_.heldPath, path))
      return file;
  }
  return std::make_unique<HeldFile>(std::move(file), stage_, path);
}

}  // namespace ostrel::platform::headless
