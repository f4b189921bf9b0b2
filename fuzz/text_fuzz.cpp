// CP932 text and the fixed path buffers: the conversions to and from UTF-8,
// and copying, cutting and joining into 260-byte buffers, with any bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>

#include "core/cp932.h"
#include "core/text.h"
#include "core/utf8.h"
#include "fuzz_check.h"

namespace {

using namespace ostrel;

// A buffer with guard bytes after it, to see a write past its end.
struct Guarded {
  static constexpr std::size_t kGuard = 16;
  char bytes[kTextSize + kGuard];
  explicit Guarded(char fill) { std::memset(bytes, fill, sizeof bytes); }
  bool GuardIntact(std::size_t size) const {
    for (std::size_t i = size; i < size + kGuard; ++i) {
      if (bytes[i] != 'g') return false;
    }
    return true;
  }
};

bool EndsWhole(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) i += IsCp932Lead(static_cast<unsigned char>(s[i])) ? 2 : 1;
  return i == s.size();
}

void Conversions(std::string_view bytes) {
  std::string utf8;
  if (Cp932ToUtf8(bytes, utf8)) {
    FUZZ_REQUIRE(IsUtf8(utf8));
    // Every character that came from CP932 has a way back, and that way
    // leads to the same characters (CP932 has duplicate codes for some, so
    // the bytes may differ).
    std::string back;
    FUZZ_REQUIRE(Utf8ToCp932(utf8, back));
    std::string again;
    FUZZ_REQUIRE(Cp932ToUtf8(back, again) && again == utf8);
  }
  const std::string lossy = Cp932ToUtf8Lossy(bytes);
  FUZZ_REQUIRE(IsUtf8(lossy));
  // UTF-8 goes to CP932 with the system's best fit (a wave dash becomes the
  // full-width tilde's code, a yen sign 0x5C), so the way back may give other
  // characters; but what it gives stays put from then on.
  std::string cp;
  if (Utf8ToCp932(bytes, cp)) {
    FUZZ_REQUIRE(IsUtf8(bytes));
    std::string round;
    FUZZ_REQUIRE(Cp932ToUtf8(cp, round));
    std::string cpAgain;
    FUZZ_REQUIRE(Utf8ToCp932(round, cpAgain) && cpAgain == cp);
  }
}

void Buffers(std::string_view a, std::string_view b, std::size_t size) {
  Guarded copy('g');
  std::memset(copy.bytes, 'o', size);
  copy.bytes[0] = '\0';
  const bool copied = CopyText(copy.bytes, size, a);
  FUZZ_REQUIRE(copy.GuardIntact(size));
  FUZZ_REQUIRE(copied == (a.size() < size));
  if (copied) FUZZ_REQUIRE(std::memcmp(copy.bytes, a.data(), a.size()) == 0 && copy.bytes[a.size()] == '\0');
  if (!copied) FUZZ_REQUIRE(copy.bytes[0] == '\0');  // left as it was

  Guarded cut('g');
  const std::size_t n = CopyTextCut(cut.bytes, size, a);
  FUZZ_REQUIRE(cut.GuardIntact(size) && n < size && cut.bytes[n] == '\0');
  FUZZ_REQUIRE(std::string_view(cut.bytes, n) == a.substr(0, n));
  // The longest run of whole characters that fits: a lead byte without its
  // second byte is left out.
  std::size_t expected = 0;
  while (expected < a.size()) {
    const std::size_t length = IsCp932Lead(static_cast<unsigned char>(a[expected])) ? 2 : 1;
    if (expected + length > a.size() || expected + length > size - 1) break;
    expected += length;
  }
  FUZZ_REQUIRE(n == expected);

  Guarded joined('g');
  std::memset(joined.bytes, 'o', size);
  joined.bytes[0] = '\0';
  const bool fits = a.size() + 1 + b.size() < size;
  FUZZ_REQUIRE(JoinPath(joined.bytes, size, a, b) == fits);
  FUZZ_REQUIRE(joined.GuardIntact(size));
  if (fits) {
    FUZZ_REQUIRE(std::string_view(joined.bytes, a.size()) == a && joined.bytes[a.size()] == '\\');
    FUZZ_REQUIRE(std::memcmp(joined.bytes + a.size() + 1, b.data(), b.size()) == 0);
  }
  // A folder joined onto itself, as callers do with Text::Join.
  Text self = Text::Cut(a);
  const std::string before(self.view());
  const bool selfFits = before.size() + 1 + b.size() < kTextSize;
  FUZZ_REQUIRE(self.Join(self.view(), b) == selfFits);
  if (selfFits) {
    FUZZ_REQUIRE(self.view() == before + "\\" + std::string(b.substr(0, b.find('\0'))));
  } else {
    FUZZ_REQUIRE(self.view() == before);
  }
}

void Paths(std::string_view path) {
  const std::size_t sep = LastSeparator(path);
  if (sep != std::string_view::npos) {
    FUZZ_REQUIRE(sep < path.size() && path[sep] == '\\');
    FUZZ_REQUIRE(EndsWhole(path.substr(0, sep)));  // a real backslash, no trail byte
  }
  const std::string_view folder = FolderOf(path);
  const std::string_view name = NameOf(path);
  FUZZ_REQUIRE(folder.size() <= path.size() && name.size() <= path.size());
  if (sep != std::string_view::npos) FUZZ_REQUIRE(folder.size() + 1 + name.size() == path.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::size_t bufferSize = in.ConsumeIntegralInRange<std::size_t>(1, kTextSize);
  const std::string a = in.ConsumeRandomLengthString(2 * kTextSize);
  const std::string b = in.ConsumeRemainingBytesAsString();
  Conversions(a);
  Conversions(b);
  Buffers(a, b, bufferSize);
  Paths(a);
  return 0;
}
