/*
 * Takes one peripheral wrapper through connecting, discovery, reads, writes and observing, and
 * checks that each operation ends once with the right result. Calls on the wrapper return at once,
 * so settle() comes before the checks, and advance() moves the clock for timeouts. A held reply
 * keeps an operation pending until the test releases it, cuts the link or disconnects, which makes
 * the order of overlapping events exact. Gatt operations need a connected camera, and after a
 * requested disconnect reset() must come before the next connect.
 */
#include "ZelvoSDK/classes/Utilities/BLE/ZVBLEPeripheralDevice.h"

#include <gtest/gtest.h>

#include <chrono>

#include "ZVBLETestSupport.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"

using namespace platform;
using namespace zvble_test;
using namespace std::chrono_literals;

namespace {

using Lines = std::vector<std::string>;

// describe() writes an error as its domain, a space and its code, or "none" for null, so expected
// texts are built from these two prefixes.
const std::string kSDK(ZVSDKErrorDomain);
const std::string kBluetooth(kBluetoothErrorDomain);

Bytes text(const char* s) { return bytesFromString(s); }

class ZVBLEPeripheralDeviceTest : public ZVBLETest {};

// MARK: Connecting

TEST_F(ZVBLEPeripheralDeviceTest, ConnectPostsTheNotificationBeforeTheCompletionAndOnlyOnce) {
  auto camera = device();
  PeripheralNotifications notes(camera);
  Lines seenByCompletion;
  // The completion takes the notifications at the moment it runs. If the connect notification were
  // posted afterwards, this list would be empty.
  camera->connectWithCompletionBlock([&](ErrorPtr error) {
    EXPECT_FALSE(error);
    seenByCompletion = notes.take();
  });
  settle();
  EXPECT_EQ(seenByCompletion, Lines{"connect"});

  // Already connected: at once, no platform request, no notification.
  Completion again;
  camera->connectWithCompletionBlock(again.block());
  EXPECT_EQ(again.calls, 0);  // never inside the call
  settle();
  EXPECT_EQ(again.calls, 1);
  EXPECT_FALSE(again.error);
  // Still the one request of the first connect: the second call was answered from the known state.
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::Connect), 1u);
  EXPECT_TRUE(notes.take().empty());
}

struct TimeoutCase {
  // In seconds. A negative value selects the default of five seconds, and zero switches the
  // timeout off.
  double setting;
  Clock::Duration expires;  // zero: never
};

void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << "timeout " << c.setting; }

class ConnectTimeoutTest : public ZVBLETest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(ConnectTimeoutTest, AnUnansweredConnectFailsWithNotReadyAndIsCancelled) {
  camera_->setDefaultReply(BLESimulatedOperation::Connect, BLESimulatedReply::hold());
  auto camera = device();
  camera->setConnectionTimeout(GetParam().setting);
  Completion connect;
  camera->connectWithCompletionBlock(connect.block());
  settle();

  // Without a timeout, an hour changes nothing. reset() then forgets the pending connect, and its
  // completion must not run then or later.
  if (GetParam().expires == Clock::Duration::zero()) {
    advance(1h);
    EXPECT_EQ(connect.calls, 0);
    camera->reset();  // drops it without a call
    advance(1h);
    EXPECT_EQ(connect.calls, 0);
    return;
  }
  // Stops one millisecond short and then takes the last step, which pins the limit exactly: a
  // setting of 2.5 is still pending at 2499 ms and fails at 2500 ms.
  advance(GetParam().expires - 1ms);
  EXPECT_EQ(connect.calls, 0);
  advance(1ms);
  ASSERT_EQ(connect.calls, 1);
  EXPECT_EQ(describe(connect.error), kSDK + " 13");
  // Giving up must also withdraw the request from the platform, or the connection could still come
  // up after the caller was told it failed.
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::CancelConnection), 1u);
  EXPECT_EQ(camera->cbPeripheral()->state(), BLEPeripheralStateDisconnected);
  advance(1h);
  EXPECT_EQ(connect.calls, 1);
}

INSTANTIATE_TEST_SUITE_P(Timeouts, ConnectTimeoutTest,
                         ::testing::Values(TimeoutCase{-1, 5s}, TimeoutCase{2.5, 2500ms}, TimeoutCase{0, Clock::Duration::zero()}));

TEST_F(ZVBLEPeripheralDeviceTest, TwoConnectsWhileConnectingMakeOneRequestAndShareTheResultInOrder) {
  camera_->setDefaultReply(BLESimulatedOperation::Connect, BLESimulatedReply::hold());
  auto camera = device();
  Lines order;
  // Both completions write into one list, so their order is checked along with their results.
  camera->connectWithCompletionBlock([&](ErrorPtr e) { order.push_back("first " + describe(e)); });
  settle();
  advance(3s);
  camera->connectWithCompletionBlock([&](ErrorPtr e) { order.push_back("second " + describe(e)); });
  settle();
  advance(3s);  // six seconds after the first, three after the second: the timer restarted
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::Connect), 1u);

  // One platform answer ends both calls, and each receives the same error.
  camera_->release(BLESimulatedOperation::Connect, bluetoothError(kBluetoothErrorConnectionFailed));
  settle();
  EXPECT_EQ(order, (Lines{"first " + kBluetooth + " 10", "second " + kBluetooth + " 10"}));
  advance(10s);  // the failure stopped the timer
  EXPECT_EQ(order.size(), 2u);
}

// A requested disconnect is remembered: later connects are refused with code 6 until reset()
// clears it. A lost link leaves no such mark.
TEST_F(ZVBLEPeripheralDeviceTest, ARequestedDisconnectRefusesConnectsUntilReset) {
  auto camera = connectedCamera();
  PeripheralNotifications notes(camera);
  Completion disconnected;
  camera->disconnectWithCompletionBlock(disconnected.block());
  settle();
  EXPECT_EQ(disconnected.calls, 1);
  EXPECT_FALSE(disconnected.error);
  EXPECT_EQ(notes.take(), Lines{"disconnect"});  // asked for: no error in the notification

  Completion refused;
  camera->connectWithCompletionBlock(refused.block());
  settle();
  EXPECT_EQ(describe(refused.error), kSDK + " 6");

  // Disconnecting what is not connected completes at once and posts nothing.
  Completion idle;
  camera->disconnectWithCompletionBlock(idle.block());
  settle();
  EXPECT_EQ(idle.calls, 1);
  EXPECT_FALSE(idle.error);
  EXPECT_TRUE(notes.take().empty());

  camera->reset();
  Completion connected;
  camera->connectWithCompletionBlock(connected.block());
  settle();
  EXPECT_EQ(connected.calls, 1);
  EXPECT_FALSE(connected.error);
}

struct LinkLossCase {
  const char* name;
  // Null stands for a link that ended without a reason. The wrapper then reports its own error
  // with code 1, while a platform error is passed on unchanged.
  ErrorPtr platformError;
  std::string notification;
};

void PrintTo(const LinkLossCase& c, std::ostream* os) { *os << c.name; }

class LinkLossTest : public ZVBLETest, public ::testing::WithParamInterface<LinkLossCase> {};

TEST_P(LinkLossTest, AnUnrequestedDisconnectReportsItsCause) {
  auto camera = connectedCamera();
  PeripheralNotifications notes(camera);
  camera_->disconnect(GetParam().platformError);
  settle();
  EXPECT_EQ(notes.take(), Lines{GetParam().notification});
}

INSTANTIATE_TEST_SUITE_P(
    Causes, LinkLossTest,
    ::testing::Values(LinkLossCase{"Unknown", nullptr, "disconnect " + kSDK + " 1"},
                      LinkLossCase{"Platform", bluetoothError(kBluetoothErrorConnectionTimeout), "disconnect " + kBluetooth + " 6"}),
    [](const auto& info) { return std::string(info.param.name); });

// The order of the endings is fixed by kind and not by time of request. Both reads are asked for
// before the write, yet the write is ended first, then the reads in their own order.
TEST_F(ZVBLEPeripheralDeviceTest, DisconnectEndsPendingWritesThenReadsThenObserversOnceEach) {
  auto camera = connectedCamera();
  auto observer = std::make_shared<int>();
  Updates updates;
  Completion observing;
  camera->observeNotificationForCharacteristicUUID(kResponse, kControlService, observer, updates.block(), observing.block());
  camera_->setDefaultReply(BLESimulatedOperation::Read, BLESimulatedReply::hold());
  camera_->setDefaultReply(BLESimulatedOperation::Write, BLESimulatedReply::hold());
  Lines order;
  camera->readDataFromCharacteristic(kCommand, kControlService, [&](std::optional<Bytes> d, ErrorPtr e) {
    // The word "data" appears in the line if a value is delivered along with the error, so the
    // comparison below catches that as well.
    order.push_back(std::string("read1 ") + (d ? "data " : "") + describe(e));
  });
  camera->readDataFromCharacteristic(kCommand, kControlService, [&](std::optional<Bytes> d, ErrorPtr e) {
    order.push_back(std::string("read2 ") + (d ? "data " : "") + describe(e));
  });
  camera->writeData(text("go"), kCommand, kControlService, [&](ErrorPtr e) { order.push_back("write " + describe(e)); });
  settle();
  EXPECT_EQ(observing.calls, 1);
  // Proves that the write has reached the platform and is pending before the link is cut.
  EXPECT_EQ(camera_->heldCount(BLESimulatedOperation::Write), 1u);

  camera_->disconnect(bluetoothError(kBluetoothErrorPeripheralDisconnected));
  settle();
  const std::string cause = kBluetooth + " 7";
  EXPECT_EQ(order, (Lines{"write " + cause, "read1 " + cause, "read2 " + cause}));
  // The observer hears of the loss through its update block: one call with no value and the cause
  // as its error. Fatal on mismatch, because the next lines read the first entry.
  ASSERT_EQ(updates.values.size(), 1u);
  EXPECT_FALSE(updates.values[0]);
  EXPECT_EQ(describe(updates.errors[0]), cause);

  // Nothing is answered a second time when the held requests would come back.
  camera_->release(BLESimulatedOperation::Write);
  camera_->release(BLESimulatedOperation::Read);
  settle();
  EXPECT_EQ(order.size(), 3u);
}

TEST_F(ZVBLEPeripheralDeviceTest, ARequestedDisconnectStillEndsEveryPendingOperationWithAnError) {
  camera_->setDefaultReply(BLESimulatedOperation::Connect, BLESimulatedReply::hold());
  auto camera = device();
  // With the timer off, only the disconnect can end the held connect.
  camera->setConnectionTimeout(0);
  Completion connect, disconnect;
  camera->connectWithCompletionBlock(connect.block());
  settle();
  camera->disconnectWithCompletionBlock(disconnect.block());
  settle();
  // The two calls end differently. The disconnect got what it asked for and succeeds, while the
  // connect it cut short fails with code 6.
  EXPECT_EQ(disconnect.calls, 1);
  EXPECT_FALSE(disconnect.error);
  EXPECT_EQ(connect.calls, 1);
  EXPECT_EQ(describe(connect.error), kSDK + " 6");

  // A read under way when the user disconnects gets "cancelled", never neither data nor error.
  camera->reset();
  camera_->setDefaultReply(BLESimulatedOperation::Connect, BLESimulatedReply::succeed());
  camera_->setDefaultReply(BLESimulatedOperation::Read, BLESimulatedReply::hold());
  // A null completion is accepted here and for the disconnect below, for callers that do not need
  // the result.
  camera->connectWithCompletionBlock(nullptr);
  settle();
  DataCompletion read;
  camera->readDataFromCharacteristic(kModel, kInfoService, read.block());
  settle();
  camera->disconnectWithCompletionBlock(nullptr);
  settle();
  EXPECT_EQ(read.calls, 1);
  EXPECT_EQ(describe(read.error), kSDK + " 6");
}

TEST_F(ZVBLEPeripheralDeviceTest, AGattOperationWhileNotConnectedFailsWithInvalidState) {
  auto camera = device();
  DataCompletion read;
  Completion write;
  camera->readDataFromCharacteristic(kModel, kInfoService, read.block());
  camera->writeData(text("x"), kCommand, kControlService, write.block());
  settle();
  EXPECT_EQ(describe(read.error), kSDK + " 8");
  EXPECT_EQ(describe(write.error), kSDK + " 8");
  // Both calls fail inside the wrapper, before any discovery, read or write is sent.
  EXPECT_TRUE(camera_->requests().empty());
}

// MARK: Discovery, reads and writes

TEST_F(ZVBLEPeripheralDeviceTest, DiscoveriesThatFindNothingCompleteWithAnError) {
  const BluetoothUUID missingService("FFF0");
  const BluetoothUUID missingCharacteristic("FFF1");
  auto camera = connectedCamera();
  struct Target {
    BluetoothUUID characteristic, service;
  };
  // The first target fails at the service; the second finds the service but not the
  // characteristic. Both must end with code 7 for a read, a write and an observation alike,
  // instead of leaving the caller waiting.
  for (const Target& target : {Target{kModel, missingService}, Target{missingCharacteristic, kInfoService}}) {
    // Adds the target to failure messages, since both rounds of the loop share the same
    // expectations.
    SCOPED_TRACE(target.characteristic.uuidString() + " in " + target.service.uuidString());
    DataCompletion read;
    Completion write, observe;
    camera->readDataFromCharacteristic(target.characteristic, target.service, read.block());
    camera->writeData(text("x"), target.characteristic, target.service, write.block());
    // The test keeps no reference to this observer, and its completion must still report the
    // failed discovery.
    camera->observeNotificationForCharacteristicUUID(target.characteristic, target.service, std::make_shared<int>(),
                                                     [](std::optional<Bytes>, ErrorPtr) {}, observe.block());
    settle();
    EXPECT_EQ(read.calls, 1);
    EXPECT_FALSE(read.data);
    EXPECT_EQ(describe(read.error), kSDK + " 7");
    EXPECT_EQ(describe(write.error), kSDK + " 7");
    EXPECT_EQ(describe(observe.error), kSDK + " 7");
  }
}

TEST_F(ZVBLEPeripheralDeviceTest, KnownServicesAndCharacteristicsAreServedWithoutAskingAgain) {
  auto camera = connectedCamera();
  DataCompletion first, second;
  camera->readDataFromCharacteristic(kModel, kInfoService, first.block());
  settle();
  camera->readDataFromCharacteristic(kModel, kInfoService, second.block());
  settle();
  EXPECT_EQ(first.data, text("H11"));
  EXPECT_EQ(second.data, text("H11"));
  // Two reads need one discovery of each kind. Only the read itself is repeated, because the value
  // is not cached.
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::DiscoverServices), 1u);
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::DiscoverCharacteristics), 1u);
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::Read), 2u);

  // One of two characteristics unknown: the platform is asked for both.
  ValuesCompletion both;
  camera->readDataFromCharacteristics({kModel, kSerial}, kInfoService, both.block());
  settle();
  // The count goes from 1 to 2 because kSerial has not been seen yet, although kModel is already
  // known.
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::DiscoverCharacteristics), 2u);
  EXPECT_EQ(camera_->requests().back().operation, BLESimulatedOperation::Read);

  // After a reconnection everything is discovered afresh.
  camera_->disconnect();
  settle();
  camera->connectWithCompletionBlock(nullptr);
  settle();
  DataCompletion third;
  camera->readDataFromCharacteristic(kModel, kInfoService, third.block());
  settle();
  EXPECT_EQ(third.data, text("H11"));
  // One discovery for each of the two connections. What was found on the old connection must not
  // be used on the new one.
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::DiscoverServices), 2u);
}

// Reads and writes wait in separate queues, each answered from its oldest entry. Mixing the
// releases shows that an answer to one kind never completes the other.
TEST_F(ZVBLEPeripheralDeviceTest, ReadsAndWritesOnOneCharacteristicAreAnsweredInRequestOrder) {
  auto camera = connectedCamera();
  camera_->setDefaultReply(BLESimulatedOperation::Read, BLESimulatedReply::hold());
  camera_->setDefaultReply(BLESimulatedOperation::Write, BLESimulatedReply::hold());
  DataCompletion read1, read2;
  Completion write1, write2;
  camera->readDataFromCharacteristic(kCommand, kControlService, read1.block());
  camera->readDataFromCharacteristic(kCommand, kControlService, read2.block());
  camera->writeData(text("1"), kCommand, kControlService, write1.block());
  camera->writeData(text("2"), kCommand, kControlService, write2.block());
  settle();
  // Both reads are sent without waiting for the first answer, so matching answers to callers rests
  // on order alone.
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::Read), 2u);
  EXPECT_EQ(camera_->writtenValues(kCommand), (std::vector<Bytes>{text("1"), text("2")}));

  // Alternates the two kinds: "a" belongs to read1, the error to write1, "b" to read2 and the last
  // success to write2.
  camera_->release(BLESimulatedOperation::Read, nullptr, text("a"));
  camera_->release(BLESimulatedOperation::Write, bluetoothError(kBluetoothErrorUnknown));
  camera_->release(BLESimulatedOperation::Read, nullptr, text("b"));
  camera_->release(BLESimulatedOperation::Write);
  settle();
  EXPECT_EQ(read1.data, text("a"));
  EXPECT_EQ(read2.data, text("b"));
  EXPECT_EQ(describe(write1.error), kBluetooth + " 0");
  EXPECT_EQ(write2.calls, 1);
  EXPECT_FALSE(write2.error);
}

// A read answer and a notification arrive as the same kind of value update. The first update
// therefore completes the waiting read, whichever of the two it was, and observers receive both.
TEST_F(ZVBLEPeripheralDeviceTest, ANotificationDuringAReadAnswersItAndReachesTheObservers) {
  auto camera = connectedCamera();
  auto observer = std::make_shared<int>();
  Updates updates;
  camera->observeNotificationForCharacteristicUUID(kResponse, kControlService, observer, updates.block(), nullptr);
  settle();
  camera_->setDefaultReply(BLESimulatedOperation::Read, BLESimulatedReply::hold());
  DataCompletion read;
  camera->readDataFromCharacteristic(kResponse, kControlService, read.block());
  settle();

  camera_->notify(kResponse, text("event"));
  settle();
  EXPECT_EQ(read.calls, 1);
  EXPECT_EQ(read.data, text("event"));

  // The read's own answer, coming later, finds no read waiting and only reaches the observers.
  camera_->release(BLESimulatedOperation::Read, nullptr, text("late"));
  settle();
  EXPECT_EQ(read.calls, 1);
  EXPECT_EQ(updates.values, (std::vector<std::optional<Bytes>>{text("event"), text("late")}));
}

TEST_F(ZVBLEPeripheralDeviceTest, AFailedReadIsReportedWithoutData) {
  auto camera = connectedCamera();
  camera_->script(BLESimulatedOperation::Read, BLESimulatedReply::fail(bluetoothError(kBluetoothErrorInvalidHandle)));
  DataCompletion read;
  camera->readDataFromCharacteristic(kModel, kInfoService, read.block());
  settle();
  EXPECT_EQ(read.calls, 1);
  // A failure must arrive without a value, so callers can tell the two outcomes apart by either
  // argument.
  EXPECT_FALSE(read.data);
  EXPECT_EQ(describe(read.error), kBluetooth + " 2");
}

struct MultiReadCase {
  const char* name;
  std::vector<BluetoothUUID> requested;
  BluetoothUUID service;
  std::vector<BluetoothUUID> failing;  // each answers with its own error code, in this order
  // No map means that the request failed. An empty map means that it succeeded but none of the
  // requested characteristics exists.
  std::optional<ZVBLEPeripheral::CharacteristicValues> values;
  std::string error;
};

void PrintTo(const MultiReadCase& c, std::ostream* os) { *os << c.name; }

class MultiReadTest : public ZVBLETest, public ::testing::WithParamInterface<MultiReadCase> {};

// Values are collected until the last read has answered, and the completion then runs once. A
// single failure replaces the whole result, so values that were read successfully are not
// delivered with the error.
TEST_P(MultiReadTest, CompletesOnceWithEveryValueOrTheFirstError) {
  const auto& c = GetParam();
  auto camera = connectedCamera();
  int64_t code = 1;
  // The codes count up from 1 in list order. With kSerial and kFirmware failing they get 1 and 2,
  // and the expected " 1" shows that the second failure does not overwrite the first.
  for (const auto& uuid : c.failing) {
    camera_->script(BLESimulatedOperation::Read, BLESimulatedReply::fail(bluetoothError(code++)), uuid);
  }
  ValuesCompletion read;
  camera->readDataFromCharacteristics(c.requested, c.service, read.block());
  settle();
  EXPECT_EQ(read.calls, 1);
  EXPECT_EQ(read.values, c.values);
  EXPECT_EQ(describe(read.error), c.error);
}

// Keys are the short identifier strings. A missing characteristic is left out without an error,
// unlike in a single read, where it gives code 7; a missing service still fails the whole request.
INSTANTIATE_TEST_SUITE_P(
    Cases, MultiReadTest,
    ::testing::Values(
        MultiReadCase{"AllRead", {kModel, kSerial, kFirmware}, kInfoService, {},
                      ZVBLEPeripheral::CharacteristicValues{{"2A24", text("H11")}, {"2A25", text("C321")}, {"2A26", text("1.0")}},
                      "none"},
        MultiReadCase{"SecondFails", {kModel, kSerial, kFirmware}, kInfoService, {kSerial}, std::nullopt,
                      kBluetooth + " 1"},
        MultiReadCase{"TwoFailFirstErrorOnly", {kModel, kSerial, kFirmware}, kInfoService, {kSerial, kFirmware},
                      std::nullopt, kBluetooth + " 1"},
        MultiReadCase{"MissingOnesLeftOut", {kModel, BluetoothUUID("FFF1")}, kInfoService, {},
                      ZVBLEPeripheral::CharacteristicValues{{"2A24", text("H11")}}, "none"},
        MultiReadCase{"NoneOfThem", {BluetoothUUID("FFF1"), BluetoothUUID("FFF2")}, kInfoService, {},
                      ZVBLEPeripheral::CharacteristicValues{}, "none"},
        MultiReadCase{"NoSuchService", {kModel}, BluetoothUUID("FFF0"), {}, std::nullopt, kSDK + " 7"}),
    [](const auto& info) { return std::string(info.param.name); });

// A multi-read must pick its characteristics from the request and not from all that are known for
// the service.
TEST_F(ZVBLEPeripheralDeviceTest, AMultiReadReadsOnlyWhatWasAskedFor) {
  auto camera = connectedCamera();
  DataCompletion firmware;
  camera->readDataFromCharacteristic(kFirmware, kInfoService, firmware.block());
  settle();
  // The firmware characteristic is known now; it must not be read again, nor fail this request.
  camera_->script(BLESimulatedOperation::Read, BLESimulatedReply::fail(bluetoothError(kBluetoothErrorUnknown)), kFirmware);
  ValuesCompletion read;
  camera->readDataFromCharacteristics({kModel, kSerial}, kInfoService, read.block());
  settle();
  EXPECT_FALSE(read.error);
  EXPECT_EQ(read.values,
            (ZVBLEPeripheral::CharacteristicValues{{"2A24", text("H11")}, {"2A25", text("C321")}}));
  // The one read is the first request above. A second would mean that the multi-read had touched a
  // characteristic nobody asked for.
  EXPECT_EQ(camera_->requestCount(BLESimulatedOperation::Read, kFirmware), 1u);
}

// MARK: Observing

TEST_F(ZVBLEPeripheralDeviceTest, ObservingWithoutAnUpdateBlockIsRefusedBeforeAnyRequest) {
  auto camera = connectedCamera();
  // Connecting may already have made requests, so the check compares with this count and not with
  // zero.
  const size_t before = camera_->requests().size();
  Completion observe;
  camera->observeNotificationForCharacteristicUUID(kResponse, kControlService, std::make_shared<int>(), nullptr,
                                                   observe.block());
  settle();
  // An observer without an update block could never receive a value, so it is refused with code 10
  // before discovery starts.
  EXPECT_EQ(describe(observe.error), kSDK + " 10");
  EXPECT_EQ(camera_->requests().size(), before);
}

TEST_F(ZVBLEPeripheralDeviceTest, UpdatesComeOnTheMainQueueInOrderUntilTheObserverLeaves) {
  auto camera = connectedCamera();
  auto observer = std::make_shared<int>();
  Updates first, last;
  Completion observing;
  camera->observeNotificationForCharacteristicUUID(kResponse, kControlService, observer, first.block(), nullptr);
  // The same observer again: only its last callbacks stay.
  camera->observeNotificationForCharacteristicUUID(kResponse, kControlService, observer, last.block(), observing.block());
  settle();
  // The completion belongs to the second registration, so replacing the callbacks must not lose
  // it.
  EXPECT_EQ(observing.calls, 1);
  EXPECT_FALSE(observing.error);
  EXPECT_TRUE(camera_->isNotifying(kResponse));

  bool onMain = true;
  camera->observeNotificationForCharacteristicUUID(kResponse, kControlService, std::make_shared<int>(),
                                                   [&](std::optional<Bytes>, ErrorPtr) {
                                                     onMain = onMain && DispatchQueue::isMainThread();
                                                   },
                                                   nullptr);
  settle();
  for (const char* value : {"1", "2", "3"}) camera_->notify(kResponse, text(value));
  settle();
  // Had the repeated registration added an entry instead of replacing it, both recorders would
  // hold the three values.
  EXPECT_TRUE(first.values.empty());
  EXPECT_EQ(last.values, (std::vector<std::optional<Bytes>>{text("1"), text("2"), text("3")}));
  EXPECT_TRUE(onMain);

  // The value "4" sent after the removal has settled must not arrive, which leaves the count at 3.
  camera->removeObserverForCharacteristicUUID(kResponse, kControlService, observer);
  settle();
  camera_->notify(kResponse, text("4"));
  settle();
  EXPECT_EQ(last.values.size(), 3u);
}

TEST_F(ZVBLEPeripheralDeviceTest, RemovingAnObserverWhileDisconnectedDoesNothing) {
  auto camera = connectedCamera();
  auto observer = std::make_shared<int>();
  camera->observeNotificationForCharacteristicUUID(kResponse, kControlService, observer,
                                                   [](std::optional<Bytes>, ErrorPtr) {}, nullptr);
  settle();
  camera_->disconnect();
  settle();
  // Taken after the link is lost, so that one more request would be the switch-off for a
  // subscription that ended with the connection.
  const size_t before = camera_->requests().size();
  camera->removeObserverForCharacteristicUUID(kResponse, kControlService, observer);
  settle();
  EXPECT_EQ(camera_->requests().size(), before);
}

}  // namespace
