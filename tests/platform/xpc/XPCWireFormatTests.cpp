/*
 * Checks the frame codec without any socket: messages are encoded, stripped of their length
 * prefix, decoded and compared, and malformed payloads must yield no message.
 */
#include "platform/xpc/XPCWireFormat.h"

#include <gtest/gtest.h>

using platform::Value;
using platform::XPCMessage;
using platform::XPCWireFormat;

namespace {

TEST(XPCWireFormatTest, MessagesSurviveTheirFrames) {
  XPCMessage call{XPCMessage::Kind::Call, "setFOV:", 0, {Value(uint64_t{2}), Value(false), Value::dictionary({{"k", "v"}})}};
  XPCMessage reply{XPCMessage::Kind::Reply, "", 42, {Value(int64_t{-1})}};
  for (const XPCMessage& m : {call, reply}) {
    auto frame = XPCWireFormat::encode(m);
    ASSERT_TRUE(frame);
    // The prefix is big-endian and does not count its own four bytes, hence size + 4 for the whole
    // frame.
    const uint32_t size = (uint32_t{(*frame)[0]} << 24) | (uint32_t{(*frame)[1]} << 16) | (uint32_t{(*frame)[2]} << 8) | (*frame)[3];
    ASSERT_EQ(size + 4, frame->size());
    auto back = XPCWireFormat::decode(platform::ByteView(*frame).subspan(4));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->kind, m.kind);
    EXPECT_EQ(back->selector, m.selector);
    EXPECT_EQ(back->serial, m.serial);
    EXPECT_EQ(back->arguments, m.arguments);
    // The call's second argument is `false` and must not return as the number 0. The reply has a
    // single argument, so the size test skips it.
    EXPECT_TRUE(back->arguments.size() < 2 || back->arguments[1].isBool());
  }
  // Arguments JSON can't carry are refused before anything is sent.
  EXPECT_FALSE(XPCWireFormat::encode({XPCMessage::Kind::Call, "x", 0, {Value(platform::Bytes{1})}}));
}

TEST(XPCWireFormatTest, PayloadsOfAnotherShapeAreRefused) {
  // Among these are a missing or negative serial, arguments that are no array, and a payload that
  // is call and reply at once.
  for (std::string_view payload : {"", "[]", "{}", R"({"call":"x"})", R"({"call":"x","args":[]})",
                                   R"({"call":"x","serial":-1,"args":[]})", R"({"call":7,"serial":0,"args":[]})",
                                   R"({"reply":1,"args":{}})", R"({"call":"x","reply":1,"serial":0,"args":[]})",
                                   R"({"reply":-3,"args":[]})"}) {
    EXPECT_FALSE(XPCWireFormat::decode(platform::bytesFromString(payload))) << payload;
  }
}

}  // namespace
