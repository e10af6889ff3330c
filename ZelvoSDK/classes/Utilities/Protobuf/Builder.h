#pragma once
// Builds one camera protocol message and hands it out immutable, as std::shared_ptr<const M>.
// A builder belongs to one thread at a time; a built message may be read from any thread.
//
//   Builder<RequestGetApEntries> builder;
//   builder->set_start_index(0);
//   builder->set_max_entries(20);
//   builder->set_scan_id(1);
//   std::shared_ptr<const RequestGetApEntries> request = builder.build();  // null: a required field is absent
//
// The fields are set through the generated setters, reached with ->. Enumeration setters store
// any number, also one the enumeration does not define (cast it: the enumerations have int as
// their underlying type); only reading from the wire tests the range.

#include <memory>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include <google/protobuf/message.h>

#include "ZelvoSDK/classes/Utilities/Protobuf/ZVProtoBuf.h"

template <class M>
class Builder {
  static_assert(std::is_base_of_v<google::protobuf::Message, M>, "Builder<M> builds generated protocol messages");

 public:
  // A fresh message: every field absent and at its default, every list empty.
  Builder() : result_(std::make_unique<M>()) {}
  // A copy of the prototype's present fields, lists and unrecognised fields.
  explicit Builder(const M& prototype) : Builder() { result_->CopyFrom(prototype); }

  static const M& defaultInstance() { return M::default_instance(); }

  // The message under construction.
  M* operator->() { return result_.get(); }
  const M* operator->() const { return result_.get(); }
  M& result() { return *result_; }
  const M& result() const { return *result_; }

  // True when every required field is present, in nested list elements too.
  bool isInitialized() const { return result_->IsInitialized(); }
  // The paths of the absent required fields, comma-separated ("entries[0].time_value").
  std::string missingRequiredFields() const { return result_->InitializationErrorString(); }

  Builder& clear() {
    result_ = std::make_unique<M>();
    return *this;
  }
  Builder clone() const { return Builder(*result_); }

  // Copies every present singular field of `other`, appends its list elements after this
  // builder's own and merges its unrecognised fields. The shared default instance adds nothing.
  Builder& mergeFrom(const M& other) {
    if (&other == &M::default_instance()) return *this;
    if (&other == result_.get()) {
      const M copy(other);
      result_->MergeFrom(copy);
    } else {
      result_->MergeFrom(other);
    }
    return *this;
  }

  // Reads wire-format bytes into the message under construction, without the required-field
  // test. Bytes that are no valid encoding change nothing and give false.
  bool mergeFromData(std::span<const uint8_t> data) {
    M read;
    if (!ZVProtoBuf::parsePartial(read, data)) return false;
    result_->MergeFrom(read);
    return true;
  }

  // The message, when every required field is present; otherwise null, and the builder keeps it.
  std::shared_ptr<const M> build() {
    if (!result_->IsInitialized()) return nullptr;
    return buildPartial();
  }
  // The message as it stands, without any test. The builder goes on with a fresh message.
  std::shared_ptr<const M> buildPartial() {
    std::shared_ptr<const M> built(std::move(result_));
    result_ = std::make_unique<M>();
    return built;
  }

 private:
  std::unique_ptr<M> result_;
};
