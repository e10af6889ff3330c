/*
 * Checks the block that stream data is gathered in, together with the list and the settings object
 * that live beside it. A block keeps a page-rounded capacity and a length; write fills the space
 * between them and ensureWriteSpace enlarges it beforehand, since write itself does not grow the
 * block. The list tests cover duplicate and null entries, and the settings test pins the defaults
 * of one shared instance.
 */
#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVBlockBuffer.h"

#include <gtest/gtest.h>

#include <vector>

#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVLTPConfiguration.h"
#include "ZelvoSDK/classes/Camera/Streaming/LTP/BlockBuffer/ZVLockedList.h"

namespace {

TEST(ZVBlockBufferTest, CapacityIsRoundedToPagesAndZeroFilled) {
  // The sizes expected in these tests are multiples of 4096, so a platform with another page size
  // has to stop here.
  ASSERT_EQ(ZVBlockBuffer::pageSize(), 4096u);
  const auto block = ZVBlockBuffer::blockBufferWithIdentifier(3, 1328);
  ASSERT_TRUE(block);
  EXPECT_EQ(block->capacity(), 4096u);
  EXPECT_EQ(block->availableSpace(), 4096u);
  EXPECT_EQ(block->identifier(), 3);
  EXPECT_FALSE(block->isInFlight());
  for (uint64_t i = 0; i < block->capacity(); ++i) ASSERT_EQ(block->bytes()[i], 0);
  EXPECT_EQ(ZVBlockBuffer::blockBufferWithIdentifier(0, 0)->capacity(), 0u);
}

TEST(ZVBlockBufferTest, BytesAtOffsetStopsAtTheEnd) {
  const auto block = ZVBlockBuffer::blockBufferWithIdentifier(0, 4096);
  // The offset equal to the capacity is still valid as an end pointer, though there is no byte to
  // read there; one further gives null.
  EXPECT_EQ(block->bytesAtOffset(4096), block->bytes() + 4096);
  EXPECT_EQ(block->bytesAtOffset(4097), nullptr);
}

TEST(ZVBlockBufferTest, GrowsByWholePagesForTheShortfallAndAtLeastDoubles) {
  struct Case {
    uint64_t capacity;
    uint64_t length;
    uint64_t need;
    uint64_t grown;
  };
  // Growth covers only what the free space lacks. With 4000 of 4096 bytes used, 96 are free, so a
  // need of 5000 is short by 4904, which rounds up to two pages: 4096 + 8192 = 12288. A need of
  // exactly the free space changes nothing.
  for (const Case c : {Case{4096, 0, 5000, 8192}, Case{4096, 4000, 5000, 12288}, Case{4096, 0, 4096, 4096},
                       // A full block that one more packet overflows doubles rather than gaining a page.
                       Case{12288, 12288, 184, 24576}}) {
    const auto block = ZVBlockBuffer::blockBufferWithIdentifier(0, c.capacity);
    block->setLength(c.length);
    EXPECT_TRUE(block->ensureWriteSpace(c.need));
    EXPECT_EQ(block->capacity(), c.grown) << c.capacity << ": " << c.length << " + " << c.need;
  }
  const auto block = ZVBlockBuffer::blockBufferWithIdentifier(0, 4096);
  // A need too large to satisfy is refused and must leave the block at its old size.
  EXPECT_FALSE(block->ensureWriteSpace(UINT64_MAX));
  EXPECT_EQ(block->capacity(), 4096u);
}

TEST(ZVBlockBufferTest, WriteNeverPassesTheCapacity) {
  const auto block = ZVBlockBuffer::blockBufferWithIdentifier(0, 4096);
  const std::vector<uint8_t> source(5000, 0xAB);
  // A write that does not fit is cut short, and the return value tells the caller how much was
  // stored: 4096 of 5000.
  EXPECT_EQ(block->write(source.data(), source.size()), 4096u);
  EXPECT_EQ(block->length(), 4096u);
  EXPECT_EQ(block->write(source.data(), 1), 0u);
  block->setInFlight(true);
  block->reset();
  EXPECT_EQ(block->length(), 0u);
  EXPECT_FALSE(block->isInFlight());
  // This byte held 0xAB after the write, so reset clears the contents as well as the length.
  EXPECT_EQ(block->bytes()[100], 0);
}

TEST(ZVBlockBufferTest, DescriptionNamesItsState) {
  const auto block = ZVBlockBuffer::blockBufferWithIdentifier(7, 1);
  const std::string text = block->description();
  EXPECT_NE(text.find("< ZVBlockBuffer: 0x"), std::string::npos);
  EXPECT_NE(text.find(", identifier: 7, capacity: 4096, length: 0, inFlight: NO >"), std::string::npos) << text;
}

TEST(ZVLockedListTest, DequeueRemovesEveryEntryOfTheHead) {
  ZVLockedList<int> list;
  EXPECT_EQ(list.name(), "ZVLockedList");
  auto a = std::make_shared<int>(1);
  auto b = std::make_shared<int>(2);
  list.enqueue(a);
  list.enqueue(b);
  list.enqueue(a);
  list.enqueue(nullptr);
  // The null entry is not stored, while the repeated one counts twice.
  EXPECT_EQ(list.count(), 3u);
  EXPECT_EQ(list.dequeue(), a);
  // Taking the head also removed its second entry, so an item queued twice is handed out once.
  EXPECT_EQ(list.count(), 1u);
  EXPECT_EQ(list.peek(), b);
  list.remove(b);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(list.dequeue(), nullptr);
}

TEST(ZVLTPConfigurationTest, DefaultsAndDescription) {
  ZVLTPConfiguration& configuration = ZVLTPConfiguration::sharedInstance();
  EXPECT_EQ(&configuration, &ZVLTPConfiguration::sharedInstance());
  // The instance is shared by the whole process, so these defaults hold only if tests that change
  // a setting put it back.
  EXPECT_EQ(configuration.maxDatagramSize(), 1328);
  EXPECT_TRUE(configuration.enableLTPServer());
  EXPECT_FALSE(configuration.videoStreamWithMultipleVCLSlices());
  EXPECT_NE(configuration.description().find(", maxDatagramSize: 1328 videoStreamWithMultipleVCLSlices: NO enableLTPServer YES>"),
            std::string::npos);
}

}  // namespace
