// The network-management and pairing messages on the wire: what they write, what the camera's
// bytes parse to, and the numbers each enumeration admits.

#include <gtest/gtest.h>

#include "ZelvoSDK/classes/Utilities/Protobuf/Builder.h"
#include "ZelvoSDK/proto/ZVProtoBufNames.h"
#include "ZelvoSDK/proto/notif_connect_btc.pb.h"
#include "ZelvoSDK/proto/notif_pair_btc.pb.h"
#include "ZelvoSDK/proto/request_connect_btc.pb.h"
#include "ZelvoSDK/proto/request_connect_mfi.pb.h"
#include "ZelvoSDK/proto/request_pair_btc.pb.h"
#include "ZelvoSDK/proto/request_pairing_finish.pb.h"
#include "ZelvoSDK/proto/request_set_suspend_sequence.pb.h"
#include "ZelvoSDK/proto/response_capabilities.pb.h"
#include "ZelvoSDK/proto/response_get_ap_entries.pb.h"
#include "tests/ZelvoSDK/proto/ProtoTestSupport.h"

using prototest::EncodeCase;
using prototest::EnumCase;
using prototest::ParseCase;

// Pins the wire form of a set of protobuf messages by pairing their text form with hex bytes, in
// both directions. Five of the tests fill a constant table and pass each row to a prototest
// helper, with rows naming a message by its full protobuf name. The number ranges checked for the
// enumerations also govern parsing: a value inside its range becomes a field, and one outside is
// set aside as unknown. The remaining tests work on the generated classes directly, two of them
// through Builder, whose build yields null while a required field is missing. The tests share no
// state, so their order does not matter.
TEST(NetworkManagementMessages, EncodeInFieldOrderWithPresentDefaults) {
  // A row ending in false leaves out a field that the complete rows of that message carry, yet its
  // partial bytes are still spelled out. Presence decides what is written, not value:
  // owner_purpose set to its zero value gives 10 00, and leaving it out gives nothing. Varints
  // hold seven bits per byte, low bits first, so 2437 is 19 * 128 + 5 and becomes 85 13 after tag
  // 20. A negative int32 is sign-extended to 64 bits, which is why -1 takes ten bytes. Repeated
  // enums are written unpacked, with the tag before each value.
  const EncodeCase cases[] = {
      {"RequestGetApEntries", "start_index: 0 max_entries: 20 scan_id: 1", "08 00 10 14 18 01"},
      {"RequestGetApEntries", "max_entries: 20 scan_id: 1", "10 14 18 01", false},
      {"ResponseGeneric", "result: EnumResultGenericResultSuccess", "08 01"},
      {"ResponseStartScanning", "result: EnumResultGenericResultSuccess scanning_state: EnumScanningScanningStarted",
       "08 01 10 02"},
      {"NotifStartScanning", "scanning_state: EnumScanningScanningSuccess scan_id: 7 total_entries: 12 total_configured_ssid: 2",
       "08 05 10 07 18 0C 20 02"},
      {"ResponseGetApEntries",
       "result: EnumResultGenericResultSuccess scan_id: 7 "
       "entries { ssid: 'abc' signal_strength_bars: 3 signal_frequency_mhz: 2437 scan_entry_flags: 11 }",
       "08 01 10 07 1A 0C 0A 03 61 62 63 10 03 20 85 13 28 0B"},
      {"ResponseGetApEntries", "result: EnumResultGenericResultSuccess scan_id: 7 entries { ssid: 'abc' }",
       "08 01 10 07 1A 05 0A 03 61 62 63", false},
      {"RequestConnect", "ssid: 'abc' owner_purpose: EnumNetworkOwnerOwnerNone", "0A 03 61 62 63 10 00"},
      {"RequestConnect", "ssid: 'abc'", "0A 03 61 62 63"},
      {"RequestConnectNew",
       "ssid: 'a' password: '' static_ip: '' set_to_least_preferred_ap: true owner_purpose: EnumNetworkOwnerOwnerLiveStream",
       "0A 01 61 12 00 1A 00 40 01 48 10"},
      {"RequestConnectNew", "ssid: 'a'", "0A 01 61", false},
      {"RequestConnectMFi", "mfi_timeout_seconds: 30 owner_purpose: EnumNetworkOwnerOwnerLiveStream", "08 1E 30 10"},
      {"RequestConnectMFi", "mfi_timeout_seconds: 30 owner_purpose: EnumNetworkOwnerOwnerNone", "08 1E 30 00"},
      {"RequestConnectMFi", "mfi_timeout_seconds: -1", "08 FF FF FF FF FF FF FF FF FF 01"},
      {"RequestConnectMFi", "test_ssid: 'a' owner_purpose: EnumNetworkOwnerOwnerTest", "1A 01 61 30 08", false},
      {"RequestTakeOwnership",
       "owner_type: EnumNetworkOwnerOwnerLiveStream ap_enable_state: true ap_timeout_seconds: 60 owner_name: 'abc'",
       "08 10 10 01 18 3C 22 03 61 62 63"},
      {"RequestTakeOwnership", "owner_type: EnumNetworkOwnerOwnerLiveStream ap_timeout_seconds: 60 owner_name: 'abc'",
       "08 10 18 3C 22 03 61 62 63", false},
      {"RequestRelinquishOwnership", "ownership_handle: 7", "08 07"},
      {"ResponseCapabilities",
       "result: EnumResultGenericResultSuccess commands: [EnumNetworkCommandStartScan, EnumNetworkCommandGetApEntries] "
       "polices: EnumNetworkPolicyDoNotDrop options: [EnumNetworkOptionStaticIp, EnumNetworkOptionNetworkPurpose]",
       "08 01 10 02 10 03 18 01 20 00 20 04"},
      {"RequestPairBtc", "request: EnumPairBtcRequestPairBtcStart", "08 01"},
      {"RequestPairBtc", "request: EnumPairBtcRequestPairBtcStop", "08 02"},
      {"RequestConnectBtc", "request: EnumConnectBtcRequestConnectBtcDisconnect", "08 02"},
      {"RequestPairingFinish", "result: EnumPairingFinishStateSuccess phone_name: ''", "08 00 12 00"},
      {"RequestPairingFinish", "result: EnumPairingFinishStateFailed", "08 01", false},
      {"RequestSetSuspendSequence",
       "entries { time_unit: EnumTimeUnitTimeunitMinutes power_state: EnumPowerStateOff time_value: 5 }",
       "0A 06 08 01 10 04 18 05"},
      {"RequestSetSuspendSequence.SuspendInstructionEntry",
       "time_unit: EnumTimeUnitTimeunitSkip power_state: EnumPowerStatePwrRestoreBleStaAp time_value: 0", "08 06 10 12 18 00"},
      {"RequestSetSuspendSequence.SuspendInstructionEntry",
       "time_unit: EnumTimeUnitTimeunitMinutes power_state: EnumPowerStateOff time_value: -1",
       "08 01 10 04 18 FF FF FF FF FF FF FF FF FF 01"},
      {"RequestSetSuspendSequence", "", ""},
      {"RequestSetSuspendSequence", "entries { time_unit: EnumTimeUnitTimeunitMinutes power_state: EnumPowerStateOff }",
       "0A 04 08 01 10 04", false},
  };
  // The row with empty text and empty bytes counts as complete, because a sequence may hold no
  // entries. An entry that is present must still be complete itself, so the row whose entry lacks
  // time_value is marked false.
  for (const auto& c : cases) prototest::expectEncodes(c);
}

TEST(NetworkManagementMessages, ParseRepliesAndNotifications) {
  // A nullopt row expects no message, either because a required field never arrived or because its
  // enum number was undefined. The optional fourth string gives the bytes written back, and
  // appears where they differ from the input. For example, 08 02 08 01 sets result twice, the last
  // value wins, and only 08 01 is written. In the packed row, 12 03 announces three bytes holding
  // 2, 3 and 14; the first two are commands, 14 falls in the gap between 13 and 128, and all three
  // go out again under tag 10.
  const ParseCase cases[] = {
      {"ResponseGeneric", "08 01", "result: EnumResultGenericResultSuccess"},
      {"ResponseGeneric", "08 00", "result: EnumResultGenericResultUnknown"},
      {"ResponseGeneric", "08 02 08 01", "result: EnumResultGenericResultSuccess", "08 01"},
      {"ResponseGeneric", "", std::nullopt},
      // An undefined result is kept as an unknown field, so the required field is absent.
      {"ResponseGeneric", "08 06", std::nullopt},
      {"ResponseGeneric", "08 FF FF FF FF FF FF FF FF FF 01", std::nullopt},
      {"ResponseGeneric", "08 01 12 00", "result: EnumResultGenericResultSuccess 2: \"\""},
      // Unknown fields keep their arrival order, after the known ones.
      {"ResponseGeneric", "28 07 08 01 20 05 1D 01 02 03 04", "result: EnumResultGenericResultSuccess 5: 7 4: 5 3: 0x04030201",
       "08 01 28 07 20 05 1D 01 02 03 04"},
      {"ResponseGeneric", "08 01 1B 08 02 1C", "result: EnumResultGenericResultSuccess 3 { 1: 2 }"},
      {"ResponseStartScanning", "08 01 10 06", std::nullopt},
      {"NotifStartScanning", "08 05 20 02", "scanning_state: EnumScanningScanningSuccess total_configured_ssid: 2"},
      {"NotifStartScanning", "08 05 10 07 18 0C", std::nullopt},
      {"NotifStartScanning", "08 05 20 FF FF FF FF FF FF FF FF FF 01",
       "scanning_state: EnumScanningScanningSuccess total_configured_ssid: -1"},
      {"ResponseGetApEntries", "08 01 10 07", "result: EnumResultGenericResultSuccess scan_id: 7"},
      {"ResponseGetApEntries", "08 01 10 07 1A 06 10 03 20 01 28 0F", std::nullopt},
      {"ResponseGetApEntries", "08 01 10 07 1A 0B 0A 01 61 10 03 20 01 28 0F 30 05",
       "result: EnumResultGenericResultSuccess scan_id: 7 entries { ssid: \"a\" signal_strength_bars: 3 "
       "signal_frequency_mhz: 1 scan_entry_flags: 15 6: 5 }"},
      // A field 3 inside an entry is unknown there and written back after field 6.
      {"ResponseGetApEntries", "08 01 10 07 1A 0D 18 09 0A 01 61 10 03 20 01 28 00 30 10",
       "result: EnumResultGenericResultSuccess scan_id: 7 entries { ssid: \"a\" signal_strength_bars: 3 "
       "signal_frequency_mhz: 1 scan_entry_flags: 0 owner_purpose: EnumNetworkOwnerOwnerLiveStream 3: 9 }",
       "08 01 10 07 1A 0D 0A 01 61 10 03 20 01 28 00 30 10 18 09"},
      {"ResponseConnect", "08 01 10 02 18 1E",
       "result: EnumResultGenericResultSuccess provisioning_state: EnumProvisioningProvisioningStarted timeout_seconds: 30"},
      {"ResponseConnectNew", "08 01 10 02 18 1E",
       "result: EnumResultGenericResultSuccess provisioning_state: EnumProvisioningProvisioningStarted timeout_seconds: 30"},
      {"ResponseConnectMFi", "08 01 10 02 18 1E",
       "result: EnumResultGenericResultSuccess provisioning_state: EnumProvisioningProvisioningStarted timeout_seconds: 30"},
      {"ResponseConnect", "08 01 10 02", std::nullopt},
      {"ResponseConnectNew", "08 01 10 02", std::nullopt},
      {"ResponseConnectMFi", "08 01 10 02", std::nullopt},
      {"ResponseConnectMFi", "08 01 10 0C 18 1E", std::nullopt},
      {"ResponseConnectMFi", "08 FF FF FF FF FF FF FF FF FF 01 10 02 18 1E", std::nullopt},
      {"NotifProvisioningState", "08 05", "provisioning_state: EnumProvisioningProvisioningSuccessNewAp"},
      {"NotifProvisioningState", "08 0C", std::nullopt},
      {"NotifProvisioningState", "", std::nullopt},
      {"ResponseCapabilities", "08 01", "result: EnumResultGenericResultSuccess"},
      {"ResponseCapabilities", "08 01 10 80 01", "result: EnumResultGenericResultSuccess commands: EnumNetworkCommandGenericRsp"},
      {"ResponseCapabilities", "08 01 10 0E", "result: EnumResultGenericResultSuccess 2: 14"},
      {"ResponseCapabilities", "08 01 18 02 18 01", "result: EnumResultGenericResultSuccess polices: EnumNetworkPolicyDoNotDrop 3: 2",
       "08 01 18 01 18 02"},
      // Packed input is decoded; its undefined numbers become unknown varints.
      {"ResponseCapabilities", "08 01 12 03 02 03 0E",
       "result: EnumResultGenericResultSuccess commands: EnumNetworkCommandStartScan commands: EnumNetworkCommandGetApEntries 2: 14",
       "08 01 10 02 10 03 10 0E"},
      {"NotifPairBtc", "08 03", "status: EnumPairBtcStatusPairBtcStopped"},
      {"NotifConnectBtc", "08 03", "status: EnumConnectBtcStatusConnectBtcNeverPaired"},
      {"NotifPairBtc", "08 00", std::nullopt},
      {"NotifPairBtc", "08 04", std::nullopt},
      {"NotifConnectBtc", "08 00", std::nullopt},
      {"NotifConnectBtc", "08 04", std::nullopt},
      {"NotifConnectBtc", "", std::nullopt},
      {"NotifPairBtc", "10 01 08 01", "status: EnumPairBtcStatusPairBtcSuccess 2: 1", "08 01 10 01"},
      // An entry whose time unit is undefined is kept, and the sequence then lacks a required field.
      {"RequestSetSuspendSequence", "0A 06 08 0D 10 04 18 05", std::nullopt},
      {"RequestSetSuspendSequence.SuspendInstructionEntry", "08 01 10 1D 18 05", std::nullopt},
  };
  // A missing required field inside a nested entry fails the whole reply, as in the
  // ResponseGetApEntries row whose entry has no ssid. Undefined numbers are harmless only in
  // fields that may be absent: polices 2 survives as unknown field 3, while scanning_state 6 or
  // provisioning_state 12 leaves a required field unset. When an enumeration gains a value, the
  // rows that use the number just past its end have to move with it.
  for (const auto& c : cases) prototest::expectParses(c);
}

// Covers bytes that break the wire format itself, as opposed to well-formed bytes that leave a
// message incomplete. Both give nullopt, so six of the eight rows start with 08 01, a complete
// result, to make sure the damage after it is what fails the parse.
TEST(NetworkManagementMessages, MalformedBytesFailTheParse) {
  // The overlong varint has ten FF bytes before its 01, eleven in all; with nine it would be a
  // legal -1. The unclosed group is the accepted row 08 01 1B 08 02 1C from the parsing test with
  // its end tag 1C cut off. In the length row, 12 05 promises five bytes and one follows.
  const char* const cases[] = {
      "08",                                  // truncated varint
      "08 01 12 05 00",                      // length beyond the end
      "08 FF FF FF FF FF FF FF FF FF FF 01",  // varint longer than ten bytes
      "08 01 0E 00",                         // wire type 6
      "08 01 0F 00",                         // wire type 7
      "08 01 0C",                            // end-group tag without its group
      "08 01 1B 08 02",                      // group without its end
      "08 01 00",                            // tag 0
  };
  // ResponseGeneric suits these rows because it needs only field 1. The tags for fields 2 and 3
  // are unknown to it, which shows that skipped fields are checked for form as well.
  for (const char* hex : cases) prototest::expectParses({"ResponseGeneric", hex, std::nullopt});
}

TEST(NetworkManagementMessages, FreshMessagesAndClearedFieldsReadTheirDefaults) {
  // With no explicit value, a proto2 enum field reads as its default, which is the first declared
  // value unless the schema names another. These four enumerations have no 0, so the default read
  // here is the value numbered 1, and a getter alone cannot tell an absent field from one set to
  // 1.
  EXPECT_EQ(RequestPairBtc::default_instance().request(), EnumPairBtcRequestPairBtcStart);
  EXPECT_EQ(NotifPairBtc::default_instance().status(), EnumPairBtcStatusPairBtcSuccess);
  EXPECT_EQ(RequestConnectBtc::default_instance().request(), EnumConnectBtcRequestConnectBtcConnect);
  EXPECT_EQ(NotifConnectBtc::default_instance().status(), EnumConnectBtcStatusConnectBtcSuccess);

  Builder<RequestPairBtc> builder;
  // Stop differs from the default on purpose: setting Start would let the later read of Start
  // succeed even if clearing did nothing.
  builder->set_request(EnumPairBtcRequestPairBtcStop);
  builder->clear_request();
  // Clearing must drop the presence bit as well as the value, since build goes by presence. The
  // getter and has_request therefore disagree from here on: one reports Start, the other reports
  // nothing set.
  EXPECT_FALSE(builder->has_request());
  EXPECT_EQ(builder->request(), EnumPairBtcRequestPairBtcStart);
  EXPECT_EQ(builder.build(), nullptr) << "a required field holding its default is still absent";
}

// Shows that sending and receiving treat undefined enum numbers differently. A setter given a cast
// number keeps it in the field, so it is encoded under its own tag and the message counts as
// complete. The parser instead moves such a number to the unknown fields, which leaves a required
// field absent.
TEST(NetworkManagementMessages, UndefinedNumbersFromCallersAreSentUnchanged) {
  Builder<RequestPairBtc> pair;
  pair->set_request(static_cast<EnumPairBtcRequest>(7));
  const auto request = pair.build();
  // A fatal assertion is needed because the next lines dereference the result; a null would
  // otherwise crash the run instead of failing this one test.
  ASSERT_NE(request, nullptr);
  EXPECT_EQ(prototest::hex(ZVProtoBuf::data(*request)), "08 07");
  // The text form normally prints an enum by name, and falls back to the bare number when 7 has
  // none. The newline is part of the output, as each top-level field ends its own line.
  EXPECT_EQ(ZVProtoBuf::description(*request), "request: 7\n");

  Builder<RequestConnectMFi> mfi;
  // The timeout has to be set although the enums are the subject here: it is the required field of
  // this message, and without it build would return null and the dereference below would fail.
  mfi->set_mfi_timeout_seconds(30);
  // A negative enum is sign-extended like an int32. The low seven bits of -3 are 7D, which with
  // the continuation bit gives FD, and the value fills ten bytes after tag 10.
  mfi->set_test_request(static_cast<EnumProvisioning>(-3));
  // 5 lies in the gap between the owner values 4 and 8. It is written last because output follows
  // field numbers, and this is field 6; test_ssid, field 3, is unset and leaves no bytes.
  mfi->set_owner_purpose(static_cast<EnumNetworkOwner>(5));
  EXPECT_EQ(prototest::hex(ZVProtoBuf::data(*mfi.build())), "08 1E 10 FD FF FF FF FF FF FF FF FF 01 30 05");

  Builder<ResponseCapabilities> capabilities;
  capabilities->set_result(EnumResultGenericResultSuccess);
  // A repeated field accepts an undefined number too. 200 is past the last command, 141, and is 1
  // * 128 + 72, so it is written as C8 01.
  capabilities->add_commands(static_cast<EnumNetworkCommand>(200));
  EXPECT_EQ(prototest::hex(ZVProtoBuf::data(*capabilities.build())), "08 01 10 C8 01");
}

TEST(NetworkManagementMessages, EnumerationsAdmitExactlyTheirValues) {
  // The last column lists the admitted numbers as inclusive ranges and single values. Both command
  // enumerations have a second block that repeats the first 128 higher, leaving a gap from the end
  // of the first block to 127. EnumScanEntryFlags holds single bits only, so a combination such as
  // 11, made of 1, 2 and 8, is no member, and scan_entry_flags carries it as a plain number.
  const EnumCase cases[] = {
      {"EnumNetworkCommand", EnumNetworkCommandIsValidValue, NSStringFromEnumNetworkCommand, "0-13 128-141"},
      {"EnumWirelessManagementCommand", EnumWirelessManagementCommandIsValidValue,
       NSStringFromEnumWirelessManagementCommand, "0-8 128-136"},
      {"EnumResultGeneric", EnumResultGenericIsValidValue, NSStringFromEnumResultGeneric, "0-5"},
      {"EnumScanning", EnumScanningIsValidValue, NSStringFromEnumScanning, "0-5"},
      {"EnumScanEntryFlags", EnumScanEntryFlagsIsValidValue, NSStringFromEnumScanEntryFlags, "1 2 4 8 16"},
      {"EnumProvisioning", EnumProvisioningIsValidValue, NSStringFromEnumProvisioning, "0-11"},
      {"EnumNetworkOwner", EnumNetworkOwnerIsValidValue, NSStringFromEnumNetworkOwner, "0-4 8 16"},
      {"EnumNetworkOption", EnumNetworkOptionIsValidValue, NSStringFromEnumNetworkOption, "0-4"},
      {"EnumNetworkPolicy", EnumNetworkPolicyIsValidValue, NSStringFromEnumNetworkPolicy, "0-1"},
      {"EnumPairBtcRequest", EnumPairBtcRequestIsValidValue, NSStringFromEnumPairBtcRequest, "1-2"},
      {"EnumPairBtcStatus", EnumPairBtcStatusIsValidValue, NSStringFromEnumPairBtcStatus, "1-3"},
      {"EnumConnectBtcRequest", EnumConnectBtcRequestIsValidValue, NSStringFromEnumConnectBtcRequest, "1-2"},
      {"EnumConnectBtcStatus", EnumConnectBtcStatusIsValidValue, NSStringFromEnumConnectBtcStatus, "1-3"},
      {"EnumPairingFinishState", EnumPairingFinishStateIsValidValue, NSStringFromEnumPairingFinishState, "0-1"},
      {"EnumTimeUnit", EnumTimeUnitIsValidValue, NSStringFromEnumTimeUnit, "0-12"},
      {"EnumPowerState", EnumPowerStateIsValidValue, NSStringFromEnumPowerState, "0-28"},
  };
  for (const auto& c : cases) prototest::expectEnum(c);
}

TEST(NetworkManagementMessages, NameFunctionsGiveTheConstantNames) {
  // Names include the enumeration's own prefix, and nullopt means the number has no name. The
  // negative rows sit on the edges: 14 and 142 come right after the two command blocks, 29 follows
  // the last power state, and 15 combines flags without being one itself.
  const prototest::NameCase cases[] = {
      {NSStringFromEnumNetworkCommand, 128, "EnumNetworkCommandGenericRsp"},
      {NSStringFromEnumNetworkCommand, 141, "EnumNetworkCommandConnectMfiRsp"},
      {NSStringFromEnumNetworkCommand, 14, std::nullopt},
      {NSStringFromEnumNetworkCommand, 142, std::nullopt},
      {NSStringFromEnumWirelessManagementCommand, 136, "EnumWirelessManagementCommandEventNotifConnectBtcRsp"},
      {NSStringFromEnumResultGeneric, 5, "EnumResultGenericResultArgumentInvalid"},
      {NSStringFromEnumScanEntryFlags, 15, std::nullopt},
      {NSStringFromEnumProvisioning, 11, "EnumProvisioningProvisioningErrorUnsupportedType"},
      {NSStringFromEnumNetworkOwner, 3, "EnumNetworkOwnerOwnerOffloadToHarbellOrCloud"},
      {NSStringFromEnumPairingFinishState, 1, "EnumPairingFinishStateFailed"},
      {NSStringFromEnumTimeUnit, 4, "EnumTimeUnitTimeunitSeconds"},
      {NSStringFromEnumPowerState, 18, "EnumPowerStatePwrRestoreBleStaAp"},
      {NSStringFromEnumPowerState, 29, std::nullopt},
  };
  for (const auto& c : cases) prototest::expectName(c);
}

TEST(NetworkManagementMessages, NestedMessagesAnswerToTheirFlatNames) {
  // The flat C++ names must refer to the nested types themselves, not to separate messages with
  // the same fields. Setting a field shows that the name is a usable message class, and the
  // descriptor then reports which schema type it is.
  ResponseGetApEntriesScanEntry entry;
  entry.set_ssid("a");
  RequestSetSuspendSequenceSuspendInstructionEntry step;
  step.set_time_value(1);
  // The full name joins outer and inner with a dot and has no package in front. The encoding and
  // parsing tables use this dotted form to name a nested entry, so a package added to the schema
  // would change the names those rows rely on.
  EXPECT_EQ(entry.GetDescriptor()->full_name(), "ResponseGetApEntries.ScanEntry");
  EXPECT_EQ(step.GetDescriptor()->full_name(), "RequestSetSuspendSequence.SuspendInstructionEntry");
}
