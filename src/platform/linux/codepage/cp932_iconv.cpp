// The code-page conversions of the Linux build, through iconv's "CP932"
// table (it keeps 0x5C a backslash and round-trips the Windows extensions).
#include <iconv.h>

#include <cerrno>

#include "core/cp932.h"

namespace ostrel {
namespace {

// One conversion with a fresh descriptor: iconv descriptors carry state and
// must not be shared between threads, and texts here are short.
bool Convert(const char* to, const char* from, std::string_view in, std::string& out, bool lossy) {
  out.clear();
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  bool ok = true;
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char chunk[256];
  while (srcLeft > 0) {
    char* dst = chunk;
    std::size_t dstLeft = sizeof chunk;
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    out.append(chunk, static_cast<std::size_t>(dst - chunk));
    if (r != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: a byte sequence the other side cannot hold.
    if (!lossy) {
      ok = false;
      break;
    }
    out.push_back('?');
    ++src;
    --srcLeft;
  }
  iconv_close(cd);
  return ok;
}

}  // namespace

bool Cp932ToUtf8(std::string_view cp932, std::string& out) {
  return Convert("UTF-8", "CP932", cp932, out, false);
}

bool Utf8ToCp932(std::string_view utf8, std::string& out) {
  return Convert("CP932", "UTF-8", utf8, out, false);
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
  std::string out;
  Convert("UTF-8", "CP932", cp932, out, true);
  return out;
}

}  // namespace ostrel
