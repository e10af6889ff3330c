// The timing and scale items of a stream, read for its data item without moving the caller's state.

#include "OmniraKit/zvmf/ZVMFStreamValues.h"

#include <gtest/gtest.h>

#include "OmniraKit/zvmf/ZVMFTestSupport.h"

namespace {

using namespace zvmftest;

// A compressed "SCAL" read formatted decodes on a copy of the state: the codebook built for it
// is released with the copy (the leak checker of the test build sees one that is not), and the
// caller's state gets none, however often it is read.
TEST(ZVMFStreamValuesTest, FormattedCompressedItemLeavesNoCodebookBehind) {
  Parsed p(device({stream({compressed("SCAL", 's', 2, 1, be16(10), {{1, std::string(kEnd)}}),
                           item("ACCL", 's', 2, 1, be16(1))})}));
  p.find("ACCL");
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ZVMFStreamValues::formatted(p.state(), key("SCAL"), 2), std::optional<uint64_t>(10)) << i;
    EXPECT_EQ(p->codebook, nullptr);
  }
  // A state that has a codebook already lends it to the copy and keeps it.
  ASSERT_EQ(ZVMF_AllocCodebook(&p->codebook), uint32_t{ZVMF_RESULT_OK});
  ZVMF_CODEBOOK* const own = p->codebook;
  EXPECT_EQ(ZVMFStreamValues::formatted(p.state(), key("SCAL"), 2), std::optional<uint64_t>(10));
  EXPECT_EQ(p->codebook, own);
}

}  // namespace
