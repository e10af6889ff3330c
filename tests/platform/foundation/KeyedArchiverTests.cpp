/*
 * Round-trips a small object graph through KeyedArchiver and KeyedUnarchiver and checks what the
 * decoder refuses. Node writes its fields under string keys and reads them back under the same
 * keys, recursing through its children. The unarchiver creates objects through the table from
 * nodeClass, which links an archived class name to a decoding function. A wrong root class, an
 * unlisted class or malformed bytes give no object, while an overlong array costs just that field.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <gtest/gtest.h>

#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/media/TimeCoding.h"

namespace {

using platform::KeyedArchivable;
using platform::KeyedArchiver;
using platform::KeyedUnarchiver;

// A small graph: a node with a label, a time, numbers and child nodes.
struct Node : KeyedArchivable {
  std::optional<std::string> label;
  platform::media::Time time;
  std::vector<double> numbers;
  std::optional<std::vector<std::shared_ptr<Node>>> children;

  std::string_view archiveClassName() const override { return "Node"; }
  // The keys and the class name must match those in decode. An absent children list is passed on
  // as nullopt, which keeps it distinct from an empty one. The raw pointers are borrowed from the
  // shared_ptrs in children, which outlive the call.
  void encodeWithCoder(KeyedArchiver& coder) const override {
    coder.encodeString("label", label);
    platform::media::encodeTime(coder, "time", time);
    std::vector<platform::ArchivedNumber> n;
    for (double v : numbers) n.push_back(platform::ArchivedNumber::real(v));
    coder.encodeNumberArray("numbers", n);
    std::optional<std::vector<const KeyedArchivable*>> c;
    if (children) {
      c.emplace();
      for (const auto& child : *children) c->push_back(child.get());
    }
    coder.encodeObjectArray("children", c);
  }
  // A field that can't be read doesn't fail the node: a missing time becomes invalid and a missing
  // number array becomes empty. The 8 is the longest number array accepted.
  static std::shared_ptr<Node> decode(KeyedUnarchiver& coder) {
    auto node = std::make_shared<Node>();
    node->label = coder.decodeString("label");
    node->time = platform::media::decodeTime(coder, "time").value_or(platform::media::Time::invalid());
    node->numbers = coder.decodeNumberArray("numbers", 8).value_or(std::vector<double>{});
    node->children = coder.decodeObjectArray<Node>("children", "Node");
    return node;
  }
};

// The decoder returns shared_ptr<void>, so the table doesn't depend on the type. The name given
// here has to belong to the type that the caller asks for.
std::vector<KeyedUnarchiver::ArchivedClass> nodeClass() {
  return {{"Node", [](KeyedUnarchiver& coder) -> std::shared_ptr<void> { return Node::decode(coder); }}};
}

TEST(KeyedArchiverTest, GraphRoundTrip) {
  Node root;
  root.label = "root";
  root.time = platform::media::Time::make(1001, 30000);
  root.numbers = {1.5, -2};
  auto child = std::make_shared<Node>();
  child->time = platform::media::Time::make(3, 1);
  root.children = std::vector<std::shared_ptr<Node>>{child};

  const auto decoded = KeyedUnarchiver::unarchivedObject<Node>(KeyedArchiver::archivedData(root), "Node", nodeClass());
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->label, "root");
  EXPECT_EQ(decoded->time.value(), 1001);
  EXPECT_EQ(decoded->time.timescale(), 30000);
  EXPECT_EQ(decoded->numbers, (std::vector<double>{1.5, -2}));
  ASSERT_TRUE(decoded->children);
  ASSERT_EQ(decoded->children->size(), 1u);
  EXPECT_FALSE((*decoded->children)[0]->label);  // nil stays nil
  EXPECT_FALSE((*decoded->children)[0]->children);
}

TEST(KeyedArchiverTest, RootOfAnotherClassOrUnlistedClassGivesNothing) {
  Node root;
  const auto bytes = KeyedArchiver::archivedData(root);
  EXPECT_FALSE(KeyedUnarchiver::unarchivedRoot(bytes, "Other", nodeClass()));
  // The root class is the expected one here, but an empty table leaves no decoder for it.
  EXPECT_FALSE(KeyedUnarchiver::unarchivedRoot(bytes, "Node", {}));
  EXPECT_FALSE(KeyedUnarchiver::unarchivedRoot(platform::Bytes{'b', 'p'}, "Node", nodeClass()));
}

TEST(KeyedArchiverTest, ArrayLongerThanAllowedIsNotRead) {
  Node root;
  // Nine is one past the limit. The array is dropped whole and not cut to 8, and the node still
  // decodes.
  root.numbers.assign(9, 1.0);  // the decoder allows 8
  const auto decoded =
      KeyedUnarchiver::unarchivedObject<Node>(KeyedArchiver::archivedData(root), "Node", nodeClass());
  ASSERT_TRUE(decoded);
  EXPECT_TRUE(decoded->numbers.empty());
}

}  // namespace
