// `ostrel dis` on any install.dat: the listing it prints must assemble back
// into the identical bytes, also for files no tool of ours wrote.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "tools/assembler.h"
#include "tools/disassembler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ostrel::tools;
  const std::vector<std::uint8_t> image(data, data + size);
  const std::string listing = Disassemble(image);
  std::vector<std::uint8_t> again;
  std::string errors;
  if (!Assemble(listing, "dis.s", again, errors)) {
    std::fprintf(stderr, "%s\n%s", errors.c_str(), listing.c_str());
    FUZZ_REQUIRE(!"the listing assembles");
  }
  FUZZ_REQUIRE(again == image);
  return 0;
}
