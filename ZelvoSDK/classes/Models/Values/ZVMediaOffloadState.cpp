/*
 * Turns the camera's offload status message into a dictionary of the SDK's own numbers, and such a
 * dictionary into readable text. The conversion walks one table of field rules: each row says how
 * to test and read a field, which values pass unchanged and what the camera's error value 127
 * becomes. The description goes the other way, from a key through a name function to a name table.
 * The two halves share only the SDK's numbers, so a change to a rule needs the matching change in
 * that field's name table.
 */
#include "ZelvoSDK/classes/Models/Values/ZVMediaOffloadState.h"

#include <array>
#include <cstdio>
#include <span>
#include <utility>

#include "ZelvoSDK/proto/vorp_notify_qvtstatus.pb.h"

namespace {

using Name = std::pair<uint64_t, std::string_view>;

// Compares the stored numbers instead of using the value as an index, so a table may have gaps and
// an unlisted value simply gives no name. A result is a view of a literal and never dangles.
std::optional<std::string_view> nameOf(std::span<const Name> names, uint64_t value) {
  for (const auto& [known, name] : names) {
    if (known == value) return name;
  }
  return std::nullopt;
}

// These tables are keyed by the SDK's numbers, after conversion. Here 0 to 4 are the camera's own
// values and 5 is what its 127 is turned into, so looking up a raw 127 finds no name.
constexpr Name kDeviceManagerStateNames[] = {
    {0, "ZVMediaOffloadDeviceManagerStateInactive"},      {1, "ZVMediaOffloadDeviceManagerStateProvisioning"},
    {2, "ZVMediaOffloadDeviceManagerStateAuthorizing"},   {3, "ZVMediaOffloadDeviceManagerStateAuthorized"},
    {4, "ZVMediaOffloadDeviceManagerStateSetupComplete"}, {5, "ZVMediaOffloadDeviceManagerStateCSIError"},
};
// Values 0 to 4 have names that only repeat their number; they are listed so that a kept value
// prints as a name and not as "(null)".
constexpr Name kDeviceManagerCategoryNames[] = {
    {0, "ZVMediaOffloadDeviceManagerCategory0"}, {1, "ZVMediaOffloadDeviceManagerCategory1"},
    {2, "ZVMediaOffloadDeviceManagerCategory2"}, {3, "ZVMediaOffloadDeviceManagerCategory3"},
    {4, "ZVMediaOffloadDeviceManagerCategory4"}, {5, "ZVMediaOffloadDeviceManagerCategoryCSIError"},
};
constexpr Name kDeviceManagerSubcategoryNames[] = {
    {0, "ZVMediaOffloadDeviceManagerSubcategory0"}, {1, "ZVMediaOffloadDeviceManagerSubcategory1"},
    {2, "ZVMediaOffloadDeviceManagerSubcategory2"}, {3, "ZVMediaOffloadDeviceManagerSubcategory3"},
    {4, "ZVMediaOffloadDeviceManagerSubcategory4"}, {5, "ZVMediaOffloadDeviceManagerSubcategoryCSIError"},
};
constexpr Name kDeviceManagerErrorNames[] = {
    {0, "ZVMediaOffloadDeviceManagerError0"}, {1, "ZVMediaOffloadDeviceManagerError1"},
    {2, "ZVMediaOffloadDeviceManagerError2"}, {3, "ZVMediaOffloadDeviceManagerError3"},
    {4, "ZVMediaOffloadDeviceManagerError4"}, {5, "ZVMediaOffloadDeviceManagerErrorCSIError"},
};
// The camera's 0 to 16 are kept, including 16, which is named Invalid, and 17 stands for its 127.
// Invalid and the CSI error are thus two different results.
constexpr Name kWirelessOffloadManagerStateNames[] = {
    {0, "ZVMediaOffloadWirelessOffloadManagerStateInitializing"},
    {1, "ZVMediaOffloadWirelessOffloadManagerStateError"},
    {2, "ZVMediaOffloadWirelessOffloadManagerStateExit"},
    {3, "ZVMediaOffloadWirelessOffloadManagerStateCsiSubscribe"},
    {4, "ZVMediaOffloadWirelessOffloadManagerStateCsiUnsubscribe"},
    {5, "ZVMediaOffloadWirelessOffloadManagerStateIdle"},
    {6, "ZVMediaOffloadWirelessOffloadManagerStatePreFlightCheck"},
    {7, "ZVMediaOffloadWirelessOffloadManagerStateEntered"},
    {8, "ZVMediaOffloadWirelessOffloadManagerStateNotEntered"},
    {9, "ZVMediaOffloadWirelessOffloadManagerStateCancelled"},
    {10, "ZVMediaOffloadWirelessOffloadManagerStateConnectingToNetwork"},
    {11, "ZVMediaOffloadWirelessOffloadManagerStateFailed"},
    {12, "ZVMediaOffloadWirelessOffloadManagerStateOffloadingQvt"},
    {13, "ZVMediaOffloadWirelessOffloadManagerStateOffloadingHrb"},
    {14, "ZVMediaOffloadWirelessOffloadManagerStateCompleteStayOn"},
    {15, "ZVMediaOffloadWirelessOffloadManagerStateCompleteTurnOff"},
    {16, "ZVMediaOffloadWirelessOffloadManagerStateInvalid"},
    {17, "ZVMediaOffloadWirelessOffloadManagerStateCsiErr"},
};
// The one entry is the CSI error at 0. This field keeps none of the camera's ordinary values, so a
// 0 in the dictionary comes from the camera's 127 and never from the camera's own 0.
constexpr Name kWirelessOffloadManagerCategoryNames[] = {
    {0, "ZVMediaOffloadWirelessOffloadManagerCategoryCSIError"},
};
constexpr Name kWirelessOffloadManagerSubcategoryNames[] = {
    {0, "ZVMediaOffloadWirelessOffloadManagerSubcategoryCSIError"},
};
// The numbers jump from 16 to 127, because this field's CSI error keeps the camera's value.
// Success is a stored 0, so test for the key's presence, not for a non-zero value, to learn
// whether the camera reported the field.
constexpr Name kWirelessOffloadManagerErrorNames[] = {
    {0, "ZVMediaOffloadWirelessOffloadManagerErrorSuccess"},
    {1, "ZVMediaOffloadWirelessOffloadManagerErrorCannotOpenMessageQueue"},
    {2, "ZVMediaOffloadWirelessOffloadManagerErrorCannotAllocateMemory"},
    {3, "ZVMediaOffloadWirelessOffloadManagerErrorMessageReceiptFailure"},
    {4, "ZVMediaOffloadWirelessOffloadManagerErrorCannotParseMessage"},
    {5, "ZVMediaOffloadWirelessOffloadManagerCannotSubscribe"},
    {6, "ZVMediaOffloadWirelessOffloadManagerErrorInvalidEvent"},
    {7, "ZVMediaOffloadWirelessOffloadManagerErrorCannotStart"},
    {8, "ZVMediaOffloadWirelessOffloadManagerErrorCannotSetupNetwork"},
    {9, "ZVMediaOffloadWirelessOffloadManagerErrorCannotSetupNetworkOwnership"},
    {10, "ZVMediaOffloadWirelessOffloadManagerErrorNetworkTimeout"},
    {11, "ZVMediaOffloadWirelessOffloadManagerErrorNetworkConnectionLost"},
    {12, "ZVMediaOffloadWirelessOffloadManagerErrorStorageCardRemoved"},
    {13, "ZVMediaOffloadWirelessOffloadManagerErrorNotEnoughStorageCardSpace"},
    {14, "ZVMediaOffloadWirelessOffloadManagerErrorNoNewMedia"},
    {15, "ZVMediaOffloadWirelessOffloadManagerErrorStorageCardPreFlightCheckFailed"},
    {16, "ZVMediaOffloadWirelessOffloadManagerErrorNewMediaCheckFailed"},
    {127, "ZVMediaOffloadWirelessOffloadManagerErrorCSIError"},
};
// One more state than the other hub tables might suggest: 0 to 8 are kept, so the CSI error is 9
// here, not 5. Its number must be read per field.
constexpr Name kCameraHubStateNames[] = {
    {0, "ZVMediaOffloadCameraHubStateInactive"},
    {1, "ZVMediaOffloadCameraHubStateInternetCheck"},
    {2, "ZVMediaOffloadCameraHubStateInternetConnected"},
    {3, "ZVMediaOffloadCameraHubStateCredentialCheck"},
    {4, "ZVMediaOffloadCameraHubStateEntitlementOk"},
    {5, "ZVMediaOffloadCameraHubStateUploading"},
    {6, "ZVMediaOffloadCameraHubStateUploadingComplete"},
    {7, "ZVMediaOffloadCameraHubStateShuttingDown"},
    {8, "ZVMediaOffloadCameraHubStateError"},
    {9, "ZVMediaOffloadCameraHubStateCSIError"},
};
constexpr Name kCameraHubCategoryNames[] = {
    {0, "ZVMediaOffloadCameraHubCategory0"}, {1, "ZVMediaOffloadCameraHubCategory1"},
    {2, "ZVMediaOffloadCameraHubCategory2"}, {3, "ZVMediaOffloadCameraHubCategory3"},
    {4, "ZVMediaOffloadCameraHubCategory4"}, {5, "ZVMediaOffloadCameraHubCategoryCSIError"},
};
constexpr Name kCameraHubSubcategoryNames[] = {
    {0, "ZVMediaOffloadCameraHubSubcategory0"}, {1, "ZVMediaOffloadCameraHubSubcategory1"},
    {2, "ZVMediaOffloadCameraHubSubcategory2"}, {3, "ZVMediaOffloadCameraHubSubcategory3"},
    {4, "ZVMediaOffloadCameraHubSubcategory4"}, {5, "ZVMediaOffloadCameraHubSubcategoryCSIError"},
};
constexpr Name kCameraHubErrorNames[] = {
    {0, "ZVMediaOffloadCameraHubError0"}, {1, "ZVMediaOffloadCameraHubError1"},
    {2, "ZVMediaOffloadCameraHubError2"}, {3, "ZVMediaOffloadCameraHubError3"},
    {4, "ZVMediaOffloadCameraHubError4"}, {5, "ZVMediaOffloadCameraHubErrorCSIError"},
};
// There is no CSI error in this table, in line with its rule in the mappings: the camera's 127 is
// dropped for this field and the key stays out of the dictionary.
constexpr Name kAuthorizationStateNames[] = {
    {0, "ZVMediaOffloadAuthorizationStateUnknown"},         {1, "ZVMediaOffloadAuthorizationStateAuthorized"},
    {2, "ZVMediaOffloadAuthorizationStateNotAuthorized"},   {3, "ZVMediaOffloadAuthorizationStateBusy"},
    {4, "ZVMediaOffloadAuthorizationStateErrorNetwork"},    {5, "ZVMediaOffloadAuthorizationStateErrorCloud"},
    {6, "ZVMediaOffloadAuthorizationStateErrorAuthFailed"},
};

// How the camera's value of one field becomes the SDK's: values up to `lastKept` stay, the
// camera's 127 becomes `csiError` (when the field has one); anything else leaves the key out.
struct FieldMapping {
  // The dictionary key under which the converted value is stored.
  std::string_view key;
  // The message's presence test, asked before the value is read, because an absent protobuf field
  // reads as its default and would look like a reported value.
  bool (VORP_NotifyQVTStatus::*has)() const;
  // A plain function with the enum type already removed, so that rows for differently typed fields
  // fit in one array.
  int (*value)(const VORP_NotifyQVTStatus&);
  // The highest camera value kept, inclusive. It is signed so that -1 can express an empty range.
  int64_t lastKept;
  // The SDK's number for the camera's 127; with nullopt that value is dropped like an unknown one.
  std::optional<uint64_t> csiError;
};

// Adapts one typed getter to the common signature used by the table. The getter is a template
// argument, not a stored pointer, so each field gets its own ordinary function whose address has
// the same type as the others.
template <class E, E (VORP_NotifyQVTStatus::*Get)() const>
int read(const VORP_NotifyQVTStatus& status) {
  return static_cast<int>((status.*Get)());
}

// As the upper limit it makes the range test fail for every value, since none is both at least 0
// and at most -1.
constexpr int64_t kNoneKept = -1;
// The value as the camera sends it. What the SDK stores instead differs by field: 5, 17, 0, 9, or
// 127 itself.
constexpr int kCameraCSIError = 127;

// One row for each enum field; the two booleans are handled apart. The last two columns have to
// agree with the field's name table: with 4 and 5, the table must name 0 to 5. If a limit is
// raised without adding names, the value is stored but described as "(null)".
const FieldMapping kMappings[] = {
    {ZVMediaOffloadDeviceManagerStateKey, &VORP_NotifyQVTStatus::has_device_mgr_state,
     read<VORP_EnumDeviceMgrState, &VORP_NotifyQVTStatus::device_mgr_state>, 4, 5},
    {ZVMediaOffloadDeviceManagerCategoryKey, &VORP_NotifyQVTStatus::has_device_mgr_cat,
     read<VORP_EnumDeviceMgrCat, &VORP_NotifyQVTStatus::device_mgr_cat>, 4, 5},
    {ZVMediaOffloadDeviceManagerSubcategoryKey, &VORP_NotifyQVTStatus::has_device_mgr_sub,
     read<VORP_EnumDeviceMgrSub, &VORP_NotifyQVTStatus::device_mgr_sub>, 4, 5},
    {ZVMediaOffloadDeviceManagerErrorKey, &VORP_NotifyQVTStatus::has_device_mgr_err,
     read<VORP_EnumDeviceMgrErr, &VORP_NotifyQVTStatus::device_mgr_err>, 4, 5},
    {ZVMediaOffloadWirelessOffloadManagerStateKey, &VORP_NotifyQVTStatus::has_wom_state,
     read<VORP_EnumWOMState, &VORP_NotifyQVTStatus::wom_state>, 16, 17},
    {ZVMediaOffloadWirelessOffloadManagerCategoryKey, &VORP_NotifyQVTStatus::has_wom_cat,
     read<VORP_EnumWOMCat, &VORP_NotifyQVTStatus::wom_cat>, kNoneKept, 0},
    {ZVMediaOffloadWirelessOffloadManagerSubcategoryKey, &VORP_NotifyQVTStatus::has_wom_sub,
     read<VORP_EnumWOMSub, &VORP_NotifyQVTStatus::wom_sub>, kNoneKept, 0},
    {ZVMediaOffloadWirelessOffloadManagerErrorKey, &VORP_NotifyQVTStatus::has_wom_err,
     read<VORP_EnumWOMErr, &VORP_NotifyQVTStatus::wom_err>, 16, 127},
    {ZVMediaOffloadCameraHubStateKey, &VORP_NotifyQVTStatus::has_qvta_state,
     read<VORP_EnumQVTAState, &VORP_NotifyQVTStatus::qvta_state>, 8, 9},
    {ZVMediaOffloadCameraHubCategoryKey, &VORP_NotifyQVTStatus::has_qvta_cat,
     read<VORP_EnumQVTACat, &VORP_NotifyQVTStatus::qvta_cat>, 4, 5},
    {ZVMediaOffloadCameraHubSubcategoryKey, &VORP_NotifyQVTStatus::has_qvta_sub,
     read<VORP_EnumQVTASub, &VORP_NotifyQVTStatus::qvta_sub>, 4, 5},
    {ZVMediaOffloadCameraHubErrorKey, &VORP_NotifyQVTStatus::has_qvta_err,
     read<VORP_EnumQVTAErr, &VORP_NotifyQVTStatus::qvta_err>, 4, 5},
    {ZVMediaOffloadAuthorizationStateKey, &VORP_NotifyQVTStatus::has_qvt_auth_state,
     read<VORP_EnumAuthState, &VORP_NotifyQVTStatus::qvt_auth_state>, 6, std::nullopt},
};

// For the wireless manager's state, with 16 and 17, a 12 stays 12, a 127 becomes 17, and 18 or -1
// gives nothing. For its category, with kNoneKept and 0, a 3 gives nothing and 127 becomes 0.
std::optional<uint64_t> mapped(const FieldMapping& mapping, int value) {
  // The lower bound comes first because the value is a signed int: a negative one would otherwise
  // pass the upper limit and turn into a huge unsigned number.
  if (value >= 0 && value <= mapping.lastKept) return static_cast<uint64_t>(value);
  // Reached for 127 only because no row keeps values that high; a limit of 127 or more would let
  // the raw value through above.
  if (value == kCameraCSIError) return mapping.csiError;
  return std::nullopt;
}

// Gives the text of one entry. "(null)" covers three cases alike: no such key, an entry that is
// not a number, and a number without a name, so the text alone does not tell them apart.
std::string entryText(const platform::Value& state, std::string_view key,
                      std::optional<std::string_view> (*name)(uint64_t)) {
  const platform::Value* entry = state.find(key);
  if (!entry || !entry->isNumber()) return "(null)";
  // Without a name function the value prints itself; the description uses this for the enabled and
  // active flags.
  if (!name) return entry->description();
  const auto text = name(entry->toUInt64());
  return text ? std::string(*text) : std::string("(null)");
}

}  // namespace

// This and the functions below each bind one name table to a common signature, which lets
// entryText take any of them as a pointer. They expect the SDK's number from the dictionary, not
// the camera's raw value: 5 gives the CSI error's name here, 127 gives nullopt.
std::optional<std::string_view> NSStringFromZVMediaOffloadDeviceManagerState(uint64_t value) {
  return nameOf(kDeviceManagerStateNames, value);
}
std::optional<std::string_view> NSStringFromZVMediaOffloadDeviceManagerCategory(uint64_t value) {
  return nameOf(kDeviceManagerCategoryNames, value);
}
std::optional<std::string_view> NSStringFromZVMediaOffloadDeviceManagerSubcategory(uint64_t value) {
  return nameOf(kDeviceManagerSubcategoryNames, value);
}
std::optional<std::string_view> NSStringFromZVMediaOffloadDeviceManagerError(uint64_t value) {
  return nameOf(kDeviceManagerErrorNames, value);
}
std::optional<std::string_view> NSStringFromZVMediaOffloadWirelessOffloadManagerState(uint64_t value) {
  return nameOf(kWirelessOffloadManagerStateNames, value);
}
// Only 0 has a name here and in the subcategory function that follows.
std::optional<std::string_view> NSStringFromZVMediaOffloadWirelessOffloadManagerCategory(uint64_t value) {
  return nameOf(kWirelessOffloadManagerCategoryNames, value);
}
std::optional<std::string_view> NSStringFromZVMediaOffloadWirelessOffloadManagerSubcategory(uint64_t value) {
  return nameOf(kWirelessOffloadManagerSubcategoryNames, value);
}
// The one name function that accepts 127, since this field's CSI error is stored unchanged.
std::optional<std::string_view> NSStringFromZVMediaOffloadWirelessOffloadManagerError(uint64_t value) {
  return nameOf(kWirelessOffloadManagerErrorNames, value);
}
std::optional<std::string_view> NSStringFromZVMediaOffloadCameraHubState(uint64_t value) {
  return nameOf(kCameraHubStateNames, value);
}
std::optional<std::string_view> NSStringFromZVMediaOffloadCameraHubCategory(uint64_t value) {
  return nameOf(kCameraHubCategoryNames, value);
}
std::optional<std::string_view> NSStringFromZVMediaOffloadCameraHubSubcategory(uint64_t value) {
  return nameOf(kCameraHubSubcategoryNames, value);
}
std::optional<std::string_view> NSStringFromZVMediaOffloadCameraHubError(uint64_t value) {
  return nameOf(kCameraHubErrorNames, value);
}
std::optional<std::string_view> NSStringFromZVMediaOffloadAuthorizationState(uint64_t value) {
  return nameOf(kAuthorizationStateNames, value);
}

// A null message gives an empty Value, while a message with no field set gives a dictionary
// without entries, so a caller can tell "no status" from "nothing reported". Absent and unmapped
// fields leave their keys out, and no default is filled in.
platform::Value ZVMediaOffloadState::convertVORP_NotifyQVTStatusToDictionary(const VORP_NotifyQVTStatus* status) {
  if (!status) return {};
  platform::Dictionary state;
  // The test is for presence, not for truth: a reported false is stored as false, and only an
  // unreported flag has no key.
  if (status->has_qvt_active()) state.set(platform::Value(ZVMediaOffloadDeviceManagerActiveKey), status->qvt_active());
  if (status->has_qvt_feature_enable()) {
    state.set(platform::Value(ZVMediaOffloadDeviceManagerEnabledKey), status->qvt_feature_enable());
  }
  // Each field is handled on its own, so one unknown value costs only its own key and the rest of
  // the message still gets through.
  for (const FieldMapping& mapping : kMappings) {
    if (!(status->*mapping.has)()) continue;
    // The value is read only after the presence test. A mapped 0 is stored too, because the
    // condition tests whether the optional holds something, not whether the number is non-zero.
    if (const auto value = mapped(mapping, mapping.value(*status))) state.set(platform::Value(mapping.key), *value);
  }
  return platform::Value(std::move(state));
}

// Lists all fields in a fixed order whatever the dictionary holds, with "(null)" for those it
// lacks, so texts of different states can be compared field by field.
std::string ZVMediaOffloadState::description(const platform::Value& state) {
  // A class has no address of its own here; the conversion function's stands in for it.
  char head[64];
  // The address is that of a function, so it is the same for every state within a run and does not
  // identify a dictionary. The buffer only has to hold the class name and one address; the longer
  // remainder is joined as strings.
  std::snprintf(head, sizeof head, "<ZVMediaOffloadState: %p",
                reinterpret_cast<const void*>(&ZVMediaOffloadState::convertVORP_NotifyQVTStatusToDictionary));
  // Each key must be paired with the name function of the same field. The signatures are
  // identical, so a mismatched pair compiles and prints a wrong name: a stored 5 is a CSI error
  // for the device manager's state but Uploading for the hub's.
  return std::string(head) + ", enabled: " + entryText(state, ZVMediaOffloadDeviceManagerEnabledKey, nullptr) +
         ", active: " + entryText(state, ZVMediaOffloadDeviceManagerActiveKey, nullptr) + ", deviceManagerState: " +
         entryText(state, ZVMediaOffloadDeviceManagerStateKey, NSStringFromZVMediaOffloadDeviceManagerState) +
         ", deviceManagerCategory: " +
         entryText(state, ZVMediaOffloadDeviceManagerCategoryKey, NSStringFromZVMediaOffloadDeviceManagerCategory) +
         ", deviceManagerSubcategory: " +
         entryText(state, ZVMediaOffloadDeviceManagerSubcategoryKey,
                   NSStringFromZVMediaOffloadDeviceManagerSubcategory) +
         ", deviceManagerError: " +
         entryText(state, ZVMediaOffloadDeviceManagerErrorKey, NSStringFromZVMediaOffloadDeviceManagerError) +
         ", wirelessOffloadManagerState: " +
         entryText(state, ZVMediaOffloadWirelessOffloadManagerStateKey,
                   NSStringFromZVMediaOffloadWirelessOffloadManagerState) +
         ", wirelessOffloadManagerCategory: " +
         entryText(state, ZVMediaOffloadWirelessOffloadManagerCategoryKey,
                   NSStringFromZVMediaOffloadWirelessOffloadManagerCategory) +
         ", wirelessOffloadManagerSubcategory: " +
         entryText(state, ZVMediaOffloadWirelessOffloadManagerSubcategoryKey,
                   NSStringFromZVMediaOffloadWirelessOffloadManagerSubcategory) +
         ", wirelessOffloadManagerError: " +
         entryText(state, ZVMediaOffloadWirelessOffloadManagerErrorKey,
                   NSStringFromZVMediaOffloadWirelessOffloadManagerError) +
         ", cameraHubState: " +
         entryText(state, ZVMediaOffloadCameraHubStateKey, NSStringFromZVMediaOffloadCameraHubState) +
         ", cameraHubCategory: " +
         entryText(state, ZVMediaOffloadCameraHubCategoryKey, NSStringFromZVMediaOffloadCameraHubCategory) +
         ", cameraHubSubcategory: " +
         entryText(state, ZVMediaOffloadCameraHubSubcategoryKey, NSStringFromZVMediaOffloadCameraHubSubcategory) +
         ", cameraHubError: " +
         entryText(state, ZVMediaOffloadCameraHubErrorKey, NSStringFromZVMediaOffloadCameraHubError) +
         ", authorizationState: " +
         entryText(state, ZVMediaOffloadAuthorizationStateKey, NSStringFromZVMediaOffloadAuthorizationState) + ">";
}
