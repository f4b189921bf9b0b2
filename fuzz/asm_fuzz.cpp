// `ostrel asm`: any text is assembled. Source that assembles gives an image
// that `ostrel dis` prints as source assembling to the same bytes; source
// that does not gives "file:line:col: message" lines and no image.
// Includes are left out: they would read whatever files the fuzzer names.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "tools/assembler.h"
#include "tools/disassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel::tools;
  const std::string source(reinterpret_cast<const char*>(data), size);
  if (source.find("include") != std::string::npos) return 0;
  std::vector<std::uint8_t> image;
  std::string errors;
  if (!Assemble(source, "fuzz.s", image, errors)) {
    FUZZ_REQUIRE(image.empty() && errors.rfind("fuzz.s:", 0) == 0);
    return 0;
  }
  const std::string listing = Disassemble(image);
  std::vector<std::uint8_t> again;
  FUZZ_REQUIRE(Assemble(listing, "dis.s", again, errors));
  FUZZ_REQUIRE(again == image);
  return 0;
}
