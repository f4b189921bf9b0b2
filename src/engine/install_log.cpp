#include "engine/install_log.h"

#include "core/byte_order.h"
#include "core/text.h"

namespace ostrel::installer {
namespace {

// Where a rewritten log is put together: beside the log, with a name of the
// same length, so that it fits wherever the log's own path fits.
Text ScratchPathOf(std::string_view logPath) {
  std::string scratch(logPath);
  if (scratch.size() >= 4 && scratch.compare(scratch.size() - 4, 4, ".log") == 0) {
    scratch.replace(scratch.size() - 4, 4, ".new");
  } else {
    scratch += ".new";
  }
  Text out;
  if (!out.Assign(scratch)) out.Clear();
  return out;
}

}  // namespace

bool InstallLogWriter::Open(platform::Files& files, const char* path) {
  file_.reset();
  count_ = 0;
  files.ClearReadOnly(path);
  file_ = files.Open(path, platform::OpenMode::ReadWrite);
  if (!file_ || !GoToEnd()) {
    // Whatever could not be done, the log is not to be written: entries
    // put in the wrong place would hide the names already in it.
    file_.reset();
    return false;
  }
  return true;
}

bool InstallLogWriter::GoToEnd() {
  std::uint8_t stored[kLogCountSize] = {};
  const std::int64_t size = file_->Size();
  if (size < 0) return false;
  if (size < static_cast<std::int64_t>(kLogCountSize)) {
    // New, or too short to hold a count: the log starts afresh with a count
    // of 0, and the entries follow it.
    WriteLe32(stored, 0);
    return file_->Seek(0, platform::SeekOrigin::Start) &&
           file_->Write(stored, sizeof stored) == sizeof stored;
  }
  if (file_->Read(stored, sizeof stored) != static_cast<std::int64_t>(sizeof stored)) return false;
  count_ = ReadLe32(stored);
  // A run that was cut off in the middle of a write may have left its last
  // name without the zero byte: it is ended here, or the next name would be
  // read as part of it and its file never found by the uninstall.
  std::uint8_t last = 0;
  if (size > static_cast<std::int64_t>(kLogCountSize) &&
      (!file_->Seek(size - 1, platform::SeekOrigin::Start) || file_->Read(&last, 1) != 1)) {
    return false;
  }
  if (!file_->Seek(0, platform::SeekOrigin::End)) return false;
  return last == 0 || file_->Write("", 1) == 1;
}

bool InstallLogWriter::Append(std::string_view entry) {
  if (!file_) return false;
  // Entry and zero byte in one write, so the log never ends inside a name
  // that was written whole.
  std::string bytes(entry);
  bytes.push_back('\0');
  if (file_->Write(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size())) return false;
  ++count_;
  return true;
}

void InstallLogWriter::Finish() {
  if (!file_) return;
  std::uint8_t stored[kLogCountSize];
  WriteLe32(stored, count_);
  if (file_->Seek(0, platform::SeekOrigin::Start)) file_->Write(stored, sizeof stored);
  file_.reset();
}

std::optional<std::uint32_t> ReadLogCount(platform::Files& files, const char* path) {
  std::unique_ptr<platform::File> file = files.Open(path, platform::OpenMode::Read);
  if (!file) return std::nullopt;
  std::uint8_t stored[kLogCountSize];
  if (file->Read(stored, sizeof stored) != static_cast<std::int64_t>(sizeof stored)) return std::nullopt;
  return ReadLe32(stored);
}

bool ReadLogEntries(platform::Files& files, const char* path, std::vector<std::string>& entries) {
  entries.clear();
  std::vector<std::uint8_t> bytes;
  if (!files.ReadAll(path, bytes)) return false;
  std::size_t start = kLogCountSize;
  while (start < bytes.size()) {
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != 0) ++end;
    entries.emplace_back(reinterpret_cast<const char*>(bytes.data() + start), end - start);
    start = end + 1;
  }
  return true;
}

std::vector<std::uint8_t> LogBytes(const std::vector<std::string>& entries) {
  std::vector<std::uint8_t> bytes(kLogCountSize);
  WriteLe32(bytes.data(), static_cast<std::uint32_t>(entries.size()));
  for (const std::string& entry : entries) {
    bytes.insert(bytes.end(), entry.begin(), entry.end());
    bytes.push_back(0);
  }
  return bytes;
}

bool RewriteLog(platform::Files& files, const char* path, const std::vector<std::string>& entries) {
  const std::vector<std::uint8_t> bytes = LogBytes(entries);
  const Text scratch = ScratchPathOf(path);
  if (scratch.empty()) return false;
  {
    std::unique_ptr<platform::File> file = files.Open(scratch.c_str(), platform::OpenMode::CreateAlways);
    if (!file || file->Write(bytes.data(), bytes.size()) != static_cast<std::int64_t>(bytes.size())) {
      file.reset();
      files.RemoveFile(scratch.c_str());
      return false;
    }
  }
  files.ClearReadOnly(path);
  if (files.Rename(scratch.c_str(), path)) return true;
  files.RemoveFile(scratch.c_str());
  return false;
}

}  // namespace ostrel::installer
