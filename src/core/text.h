// Fixed-size text and path buffers of the system.
//
// Every string the product's files, scripts and registry carry is CP932 text
// in a 260-byte buffer, and paths are joined with "%s\%s". These helpers make
// the buffers impossible to write past: a copy or a join that would not fit
// is refused (the buffer keeps its old content and the caller gets false),
// and the few places that want the Windows behaviour of cutting a value to
// the buffer use the explicit Cut variants.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace ostrel {

inline constexpr std::size_t kTextSize = 260;

// Copies src into dst[size]; refuses (dst unchanged, false) when it does not
// fit with its terminating zero.
bool CopyText(char* dst, std::size_t size, std::string_view src);

// Copies as much of src as fits into dst[size] (at most size - 1 bytes),
// never splitting a CP932 double-byte character; returns the length written.
std::size_t CopyTextCut(char* dst, std::size_t size, std::string_view src);

// dst = parent + "\" + child, or false (dst unchanged) when it does not fit.
bool JoinPath(char* dst, std::size_t size, std::string_view parent, std::string_view child);

// True for a CP932 lead byte (the first byte of a double-byte character).
constexpr bool IsCp932Lead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// True for a byte that can follow a lead byte as its second. A lead byte
// before any other byte stands alone, and the byte after it is a character
// of its own: the system reads "\x81:" as a broken character and a colon.
constexpr bool IsCp932Trail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFC); }

// The position of the last backslash that separates path components (a 0x5C
// trail byte of a double-byte character does not), or npos.
std::size_t LastSeparator(std::string_view path);

// The folder part of a path: the text before its last separator, or empty
// when it has none.
std::string_view FolderOf(std::string_view path);

// The file-name part of a path: the text after its last separator.
std::string_view NameOf(std::string_view path);

// One argument quoted by the rules a Windows command line is split with:
// enclosed in double quotes, a quote inside written \", and backslashes that
// come before a quote (or before the closing quote) doubled. Every path the
// program puts into a command line goes through this.
std::string QuoteArgument(std::string_view argument);

// A 260-byte zero-terminated text buffer. Always terminated; never overrun.
class Text {
 public:
  static constexpr std::size_t kSize = kTextSize;

  Text() { buf_[0] = '\0'; }
  Text(const Text&) = default;
  Text& operator=(const Text&) = default;

  // Builds from src, cut to fit. For known-short literals and for values that
  // Windows would cut as well.
  static Text Cut(std::string_view src) {
    Text t;
    CopyTextCut(t.buf_, kSize, src);
    return t;
  }

  bool Assign(std::string_view src) { return CopyText(buf_, kSize, src); }
  bool Join(std::string_view parent, std::string_view child) { return JoinPath(buf_, kSize, parent, child); }
  void Clear() { buf_[0] = '\0'; }

  const char* c_str() const { return buf_; }
  char* data() { return buf_; }
  std::size_t size() const { return std::strlen(buf_); }
  bool empty() const { return buf_[0] == '\0'; }
  std::string_view view() const { return std::string_view(buf_); }

  friend bool operator==(const Text& a, const Text& b) { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.view() == b; }

 private:
  char buf_[kSize];
};

using Path = Text;

// folder + "\" + name, or an empty path when it does not fit: an empty path
// names no file, so whatever reads it gets its default.
Path JoinOrEmpty(std::string_view folder, std::string_view name);

}  // namespace ostrel
