#include "platform/headless/held_files.h"

#include "core/ascii.h"

namespace ostrel::platform::headless {
namespace {

class HeldFile final : public File {
 public:
  HeldFile(std::unique_ptr<File> inner, Stage& stage, std::string path)
      : inner_(std::move(inner)), stage_(stage), path_(std::move(path)) {}

  std::int64_t Read(void* buffer, std::size_t size) override {
    if (first_) {
      first_ = false;
      WaitForRelease();
    }
    return inner_->Read(buffer, size);
  }
  std::int64_t Write(const void* buffer, std::size_t size) override { return inner_->Write(buffer, size); }
  std::int64_t Size() override { return inner_->Size(); }
  bool Seek(std::int64_t offset, SeekOrigin origin) override { return inner_->Seek(offset, origin); }
  // Through Read, so that a copy from this file is held as well.
  std::int64_t CopyFrom(File& source, void* buffer, std::size_t size) override {
    const std::int64_t n = source.Read(buffer, size);
    return n <= 0 ? n : Write(buffer, static_cast<std::size_t>(n));
  }
  std::uint32_t Permissions() override { return inner_->Permissions(); }
  bool SetPermissions(std::uint32_t permissions) override { return inner_->SetPermissions(permissions); }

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

  std::unique_ptr<File> inner_;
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
