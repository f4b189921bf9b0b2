#include "platform/headless/transcript.h"

#include <thread>

#include "core/cp932.h"

namespace ostrel::platform::headless {

std::unique_ptr<Transcript> Transcript::Open(const std::string& path, std::string& error) {
  if (path.empty()) return std::unique_ptr<Transcript>(new Transcript(AppendFile::StandardError(), ""));
  std::string reason;
  std::unique_ptr<AppendFile> file = AppendFile::Open(path, reason);
  if (!file) {
    error = "cannot open the transcript \"" + path + "\": " + reason;
    return nullptr;
  }
  return std::unique_ptr<Transcript>(new Transcript(std::move(file), path));
}

Transcript::Transcript(std::unique_ptr<AppendFile> file, std::string path)
    : file_(std::move(file)), path_(std::move(path)) {}

std::string Transcript::Line(std::string_view event) const {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_)
          .count();
  std::string line = std::to_string(ms);
  line.push_back(' ');
  line.append(event);
  line.push_back('\n');
  return line;
}

void Transcript::Write(std::string_view event) {
  std::string line = Line(event);
  std::lock_guard<std::mutex> lock(mutex_);
  // One write, so that the line lands whole between other processes' lines.
  file_->Append(line.data(), line.size());  // a transcript that cannot be written is not reported
  line.pop_back();
  lines_.push_back(std::move(line));
}

void Transcript::WriteLast(std::string_view event) {
  const std::string line = Line(event);
  // Tried again every millisecond (a timed wait of the mutex is not what
  // ThreadSanitizer sees), for two seconds.
  std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
  for (int i = 0; i < 2000 && !lock.owns_lock(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.try_lock();
  }
  file_->Append(line.data(), line.size());
  if (lock.owns_lock()) lines_.push_back(line.substr(0, line.size() - 1));
}

bool Transcript::Contains(std::string_view text) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const std::string& line : lines_) {
      if (line.find(text) != std::string::npos) return true;
    }
  }
  if (path_.empty()) return false;
  // Lines of the other processes of the run are only in the file. A text
  // holds no line break, so a match in the whole file is a match in a line.
  std::string all;
  return ReadHostFile(path_, all) && all.find(text) != std::string::npos;
}

std::string QuoteUtf8(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const char c = utf8[i];
    if (c == '\r') {
      out += "\\n";
      if (i + 1 < utf8.size() && utf8[i + 1] == '\n') ++i;  // CR LF is one break
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

void TranscriptNotes::NoteLayerText(int layer, const char* text) {
  transcript_.Write("text " + std::to_string(layer) + " " + QuoteCp932(text != nullptr ? text : ""));
}

void TranscriptNotes::NoteLayerNumber(int layer, std::uint32_t value) {
  transcript_.Write("number " + std::to_string(layer) + " " + std::to_string(value));
}

std::string QuoteCp932(std::string_view cp932) { return QuoteUtf8(Cp932ToUtf8Lossy(cp932)); }

}  // namespace ostrel::platform::headless
