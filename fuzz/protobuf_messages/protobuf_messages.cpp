// The camera's protocol messages: every input is parsed as each message type of the schemas
// through the safe parse. What parses describes itself, converts to a dictionary, and its wire
// form parses back into an equal message with the same hash.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"
#include "fuzz/support/FuzzCheck.h"

namespace {

// The schema files, as the generated code registered them.
constexpr const char* kProtoFiles[] = {
#include "ProtoFiles.inc"
};

void collect(const google::protobuf::Descriptor* type, std::vector<const google::protobuf::Message*>& prototypes) {
  prototypes.push_back(google::protobuf::MessageFactory::generated_factory()->GetPrototype(type));
  for (int i = 0; i < type->nested_type_count(); ++i) collect(type->nested_type(i), prototypes);
}

const std::vector<const google::protobuf::Message*>& prototypes() {
  static const auto all = [] {
    std::vector<const google::protobuf::Message*> found;
    const auto* pool = google::protobuf::DescriptorPool::generated_pool();
    for (const char* name : kProtoFiles) {
      const auto* file = pool->FindFileByName(name);
      FUZZ_CHECK(file != nullptr);
      for (int i = 0; i < file->message_type_count(); ++i) collect(file->message_type(i), found);
    }
    FUZZ_CHECK(!found.empty());
    return found;
  }();
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const platform::ByteView bytes(data, size);
  for (const auto* prototype : prototypes()) {
    std::unique_ptr<google::protobuf::Message> message(prototype->New());
    platform::ErrorPtr error;
    if (!ZVProtoBuf::safeParseFromData(*message, bytes, &error)) {
      FUZZ_CHECK(error != nullptr);
      continue;
    }
    FUZZ_CHECK(error == nullptr);
    (void)ZVProtoBuf::description(*message);
    (void)ZVProtoBuf::dictionary(*message);
    const platform::Bytes wire = ZVProtoBuf::data(*message);
    std::unique_ptr<google::protobuf::Message> again(prototype->New());
    FUZZ_CHECK(ZVProtoBuf::safeParseFromData(*again, wire, nullptr));
    FUZZ_CHECK(ZVProtoBuf::isEqual(*message, *again));
    FUZZ_CHECK(ZVProtoBuf::hash(*message) == ZVProtoBuf::hash(*again));
  }
  return 0;
}
