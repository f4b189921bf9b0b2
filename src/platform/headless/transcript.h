// The transcript of a headless run: what the program showed and did, one
// event a line, for tests and product makers to read.
//
// Each line is "MS EVENT": the milliseconds since this process started its
// transcript, a blank, and the event. Every process of a run (the disc
// instance, the temporary copy, the cleaner) appends to the same file, so a
// line is written with one append and never mixes with another process's
// line. Texts are UTF-8 (the program's
// CP932 converted) between double quotes, unescaped, except that a line
// break is written as the two characters "\n".
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/shared/host_io.h"

namespace ostrel::platform::headless {

class Transcript {
 public:
  // Appends to the file at path, created when missing; an empty path writes
  // to standard error. None with a message when the file cannot be opened.
  static std::unique_ptr<Transcript> Open(const std::string& path, std::string& error);
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  // Writes one event line (the event must not hold a line break). Safe from
  // any thread.
  void Write(std::string_view event);
  // The same for the last lines of a run that has failed: a writer stuck in
  // the system is waited for a moment only, then the line goes out beside it.
  void WriteLast(std::string_view event);

  // Whether a line holding text has been written: by this process, or, when
  // the transcript is a file, by any process into that file.
  bool Contains(std::string_view text);

 private:
  Transcript(std::unique_ptr<AppendFile> file, std::string path);

  const std::unique_ptr<AppendFile> file_;
  const std::string path_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::string Line(std::string_view event) const;

  std::mutex mutex_;
  std::vector<std::string> lines_;  // guarded by mutex_
};

// The layer notes of a headless run, as transcript lines:
// "text T \"TEXT\"" and "number T VALUE".
class TranscriptNotes final : public LayerNotes {
 public:
  explicit TranscriptNotes(Transcript& transcript) : transcript_(transcript) {}
  void NoteLayerText(int layer, const char* text) override;
  void NoteLayerNumber(int layer, std::uint32_t value) override;

 private:
  Transcript& transcript_;
};

// A CP932 text as the transcript shows it, in double quotes.
std::string QuoteCp932(std::string_view cp932);
// A UTF-8 text as the transcript shows it, in double quotes.
std::string QuoteUtf8(std::string_view utf8);

}  // namespace ostrel::platform::headless
