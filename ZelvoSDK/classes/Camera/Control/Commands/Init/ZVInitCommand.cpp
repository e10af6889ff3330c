/*
 * Builds the camera description document over the transport the caller picks. The control path
 * gets it in one request. BLE asks for the info first, because its firmware version is the key to
 * the settings cache, then takes the settings from disk or from the camera. The legacy path chains
 * two or three requests, adds their replies to one info dictionary and merges a bundled
 * descriptor. The steps are static functions linked by completion closures that carry the partial
 * result, and a sender that is gone when the next request is due ends the chain with a cancelled
 * error.
 */
#include "ZelvoSDK/classes/Camera/Control/Commands/Init/ZVInitCommand.h"

#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraSettingsJSONResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/Serialization/ZVBLECameraSettingsJSONVersionResponseSerializer.h"
#include "ZelvoSDK/classes/Camera/BLE/ZVBLECommandSender.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Info/ZVCameraInfoCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/Power/ZVPowerCommand.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVBLECommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVControlCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVDictionaryCheck.h"
#include "ZelvoSDK/classes/Camera/Control/Commands/ZVLegacyCommandExecutor.h"
#include "ZelvoSDK/classes/Camera/Control/ZVCommandIdentifiers.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVControlCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyCommandSender.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolFields.h"
#include "ZelvoSDK/classes/Camera/HTTP/ZVLegacyProtocolParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfo.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoJSONParser.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKLog.h"
#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"
#include "ZelvoSDK/classes/Utilities/ZelvoSDKConfiguration.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PrintableText.h"

namespace fs = std::filesystem;
using platform::Dictionary;
using platform::Value;

namespace {

constexpr ZVLegacyForm kMorvekInformationForm{.path = "/morvek/cv"};
constexpr ZVLegacyForm kCameraInformationForm{.path = "/camera/cv", .retryCount = 5, .retryInterval = 2};
constexpr ZVLegacyForm kCameraCapabilitiesForm{.path = "/camera/cc"};
constexpr ZVBLEForm kSettingsJSONForm = ZVBLEForm::command(59, ZVBLEReply<ZVBLECameraSettingsJSONResponseSerializer>);
constexpr ZVBLEForm kSettingsJSONVersionForm =
    ZVBLEForm::command(58, ZVBLEReply<ZVBLECameraSettingsJSONVersionResponseSerializer>);

// The legacy and BLE entries name one request out of each sequence; those overrides run the
// separate forms above themselves, and the control path is the one that executes this description.
constexpr ZVCommandDescription kDescription{
    .identifier = kZVCameraCommand_Init,
    .legacy = kMorvekInformationForm,
    .ble = kSettingsJSONForm,
    .control = ZVControlForm{.path = "/zv/zvControl", .requiresDictionary = true},
};

constexpr uint64_t kEarliestWiFiModel = 1;
constexpr std::string_view kLegacyDescriptorFile = "descriptor.json";
constexpr std::string_view kLegacyDescriptorsFolder = "settings";

struct LegacyFolder {
  uint64_t model;
  std::string_view folder;
};
// A model missing from this table gets no descriptor. Model 11 stands here with its earlier
// folder, since legacyDescriptorFolder tests for the later firmware before it searches.
constexpr LegacyFolder kLegacyFolders[] = {
    {1, "km2"}, {2, "kn3/pellando"}, {3, "kn3/torven"}, {4, "kn3/grental"}, {10, "kn3/ostraven"}, {11, "kn3/delmire"},
};
constexpr std::string_view kDelmirePhase2Folder = "kn3/delmire_phase2";
constexpr uint64_t kDelmireModel = 11;

// Reported when a weakly held sender has gone between two steps; the caller then gets this error
// and none of the info gathered so far.
platform::ErrorPtr senderGoneError() {
  return ZVSDKError::errorWithCode(ZVSDKErrorCodeCancelled, "the camera went away during the handshake");
}

// `base` with every entry of `added` put over it.
Dictionary merged(Dictionary base, const Value& added) {
  // A value that is no dictionary adds nothing. Entries are replaced whole, without combining
  // nested dictionaries: {"a": 1, "b": 2} with {"b": 3} put over it gives {"a": 1, "b": 3}.
  if (const Dictionary* entries = added.dictionaryPtr()) {
    for (const auto& [key, value] : *entries) base.set(key, value);
  }
  return base;
}

void complete(const ZVCommandCompletionBlock& completion, ZVCommandResponsePtr response) {
  if (completion) completion(std::move(response));
}

void completeWithData(const ZVCommandCompletionBlock& completion, Value data) {
  complete(completion, ZVCommandResponse::commandResponseWithData(std::move(data), nullptr));
}

// The reply's bytes; none, having completed with SDK error 9, for data of another kind.
const platform::Bytes* replyBytes(const ZVCommandResponsePtr& response, const ZVCommandCompletionBlock& completion) {
  const platform::Bytes* bytes = response->data().bytesPtr();
  // A null result means the completion has already been called, so the caller must return at once
  // and not complete again.
  if (!bytes) ZVCommandResponse::completeWithError(completion, ZVDictionaryCheck::invalidResponseDataError(response->data()));
  return bytes;
}

}  // namespace

const ZVCommandDescription& ZVInitCommand::description() const { return kDescription; }

// ---- HTTP control API ----

void ZVInitCommand::executeWithZVControlCommandSender(const std::shared_ptr<ZVControlCommandSender>& sender,
                                                      ZVCommandCompletionBlock completionBlock) {
  // Waking is best effort: a camera that is awake already answers the fetch either way.
  if (sender) sender->processCommand(ZVPowerCommand::create(true), nullptr);
  ZVControlCommandExecutor::execute(
      kDescription, {}, sender, [completion = std::move(completionBlock)](ZVCommandResponsePtr response) {
        if (!response->error()) {
          // Relies on requiresDictionary in the description to have turned any other kind of reply
          // into an error. The copy is trimmed for the cache, while the response itself goes on to
          // the caller with its info.
          Dictionary settings = *response->data().dictionaryPtr();
          const auto info = ZVCameraInfoJSONParser().infoWithJSONObject(response->data());
          // The cache is shared by all cameras on the same firmware, so the identity of this one
          // is kept out of it.
          settings.erase(kZVCameraDescriptionJSONInfoKey);
          if (info->version()) cacheSettingsJSON(settings, *info->version());
        }
        complete(completion, std::move(response));
      });
}

// ---- BLE ----

void ZVInitCommand::requestCameraInfo(const std::shared_ptr<ZVBLECommandSender>& sender,
                                      ZVCommandCompletionBlock completion) {
  // Goes through the info command, so the handshake and an info command sent on its own share one
  // description and one reply format.
  std::make_shared<ZVCameraInfoCommand>()->executeWithBLECommandSender(sender, std::move(completion));
}

void ZVInitCommand::requestSettingsJSONFile(const std::shared_ptr<ZVBLECommandSender>& sender,
                                            ZVCommandCompletionBlock completion) {
  ZVBLECommandExecutor::execute(kSettingsJSONForm, {}, sender, std::move(completion));
}

void ZVInitCommand::requestSettingsJSONVersion(const std::shared_ptr<ZVBLECommandSender>& sender,
                                               ZVCommandCompletionBlock completion) {
  ZVBLECommandExecutor::execute(kSettingsJSONVersionForm, {}, sender, std::move(completion));
}

void ZVInitCommand::executeWithBLECommandSender(const std::shared_ptr<ZVBLECommandSender>& sender,
                                                ZVCommandCompletionBlock completionBlock) {
  // Held weakly across the request: with a strong capture, a sender that stores the closure would
  // be kept alive by it.
  std::weak_ptr<ZVBLECommandSender> weakSender = sender;
  requestCameraInfo(sender, [weakSender, completion = std::move(completionBlock)](ZVCommandResponsePtr infoResponse) {
    // Makes an error of a reply that is no dictionary, so the code after the error test can take a
    // dictionary for granted.
    infoResponse = ZVDictionaryCheck::checked(infoResponse);
    if (infoResponse->error()) {
      ZVCommandResponse::completeWithError(completion, infoResponse->error());
      return;
    }
    const Value infoReply = infoResponse->data();
    const auto info = ZVCameraInfo::infoWithProperties(jsonDictionaryForKey(&infoReply, kZVCameraDescriptionJSONInfoKey));
    const std::optional<ZVVersion> version = info->version();
    // A hit skips command 59 and needs no sender, so it succeeds even if the sender has gone by
    // now. The live info is merged last and wins over anything the file holds under the same key.
    if (auto cached = version ? readSettingsJSONCacheForVersion(*version) : std::nullopt) {
      completeWithData(completion, Value(merged(std::move(*cached), infoReply)));
      return;
    }
    const auto sender = weakSender.lock();
    if (!sender) {
      ZVCommandResponse::completeWithError(completion, senderGoneError());
      return;
    }
    requestSettingsJSONFile(sender, [completion, infoReply, version](ZVCommandResponsePtr settingsResponse) {
      settingsResponse = ZVDictionaryCheck::checked(settingsResponse);
      if (settingsResponse->error()) {
        ZVCommandResponse::completeWithError(completion, settingsResponse->error());
        return;
      }
      const Dictionary& settings = *settingsResponse->data().dictionaryPtr();
      // Cached before the info is merged in, so the file keeps just what command 59 returned. A
      // camera that reported no version still gets its settings, but they are fetched again at
      // each handshake.
      if (version) cacheSettingsJSON(settings, *version);
      completeWithData(completion, Value(merged(settings, infoReply)));
    });
  });
}

// ---- Legacy protocol ----

void ZVInitCommand::executeWithLegacyCommandSender(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                   ZVCommandCompletionBlock completionBlock) {
  std::weak_ptr<ZVLegacyCommandSender> weakSender = sender;
  ZVLegacyCommandExecutor::execute(
      kMorvekInformationForm, {}, sender,
      [weakSender, completion = std::move(completionBlock)](ZVCommandResponsePtr response) {
        if (response->error()) return complete(completion, std::move(response));
        const platform::Bytes* bytes = replyBytes(response, completion);
        if (!bytes) return;
        // Without the accessory's information there is no info to build on.
        auto info = ZVLegacyProtocolParser::parseMorvekInformation(bytes);
        if (!info) {
          return ZVCommandResponse::completeWithError(completion,
                                                      ZVDictionaryCheck::invalidResponseDataError(response->data()));
        }
        const auto sender = weakSender.lock();
        if (!sender) return ZVCommandResponse::completeWithError(completion, senderGoneError());
        requestLegacyCameraInformation(sender, std::move(*info), completion);
      });
}

void ZVInitCommand::requestLegacyCameraInformation(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                   Dictionary info, ZVCommandCompletionBlock completion) {
  std::weak_ptr<ZVLegacyCommandSender> weakSender = sender;
  ZVLegacyCommandExecutor::execute(
      kCameraInformationForm, {}, sender,
      [weakSender, info = std::move(info), completion = std::move(completion)](ZVCommandResponsePtr response) mutable {
        if (response->error()) return complete(completion, std::move(response));
        const platform::Bytes* bytes = replyBytes(response, completion);
        if (!bytes) return;
        // Unlike the accessory's information, a reply that does not parse is tolerated: the chain
        // goes on with what info already has. Where both replies name a key, the camera's value
        // replaces the accessory's.
        if (auto camera = ZVLegacyProtocolParser::parseCameraInformation(*bytes)) {
          info = merged(std::move(info), Value(std::move(*camera)));
        }
        const Value infoValue(info);
        const bool isKM2 = jsonUInt64ForKey(&infoValue, kZVCameraInfoModelNumberKey) == kEarliestWiFiModel;
        // Decided before the sender is locked, so a camera that needs no third request completes
        // even when the sender has gone.
        if (!legacyCameraSupportsCapabilities(info, isKM2)) return handleLegacyResponseWithInfo(std::move(info), completion);
        const auto sender = weakSender.lock();
        if (!sender) return ZVCommandResponse::completeWithError(completion, senderGoneError());
        requestLegacyCameraCapabilities(sender, std::move(info), isKM2, completion);
      });
}

void ZVInitCommand::requestLegacyCameraCapabilities(const std::shared_ptr<ZVLegacyCommandSender>& sender,
                                                    Dictionary info, bool isKM2, ZVCommandCompletionBlock completion) {
  ZVLegacyCommandExecutor::execute(
      kCameraCapabilitiesForm, {}, sender,
      [info = std::move(info), isKM2, completion = std::move(completion)](ZVCommandResponsePtr response) mutable {
        if (response->error()) {
          // The earliest Wi-Fi model may not know the request: it has none of these.
          if (!isKM2) return complete(completion, std::move(response));
          // Written as an explicit false, replacing whatever earlier replies put there, so later
          // readers find a definite answer instead of a missing key.
          info.set(Value(kFieldCameraRollCapability), Value(false));
          info.set(Value(kFieldCameraOTACapability), Value(false));
          info.set(Value(kZVCameraStatus_StreamSupported), Value(false));
          return handleLegacyResponseWithInfo(std::move(info), completion);
        }
        const platform::Bytes* bytes = replyBytes(response, completion);
        if (!bytes) return;
        // Bytes that do not parse leave info as it was; the three flags are set to false just for
        // the failed request above.
        if (auto capabilities = ZVLegacyProtocolParser::parseCameraCapabilities(*bytes)) {
          info = merged(std::move(info), Value(std::move(*capabilities)));
        }
        handleLegacyResponseWithInfo(std::move(info), completion);
      });
}

// Both successful ends of the legacy chain meet here. The info must be in place under its key
// before mergeLegacyJSON runs, because that reads the model number and firmware version from it to
// choose the descriptor.
void ZVInitCommand::handleLegacyResponseWithInfo(Dictionary info, const ZVCommandCompletionBlock& completion) {
  remapLegacyInfoKeys(info);
  Dictionary description;
  description.set(Value(kZVCameraDescriptionJSONInfoKey), Value(std::move(info)));
  mergeLegacyJSON(description);
  completeWithData(completion, Value(std::move(description)));
}

bool ZVInitCommand::legacyCameraSupportsCapabilities(const Dictionary& info, bool isKM2) {
  const Value infoValue(info);
  // Protocol version 2 is asked for its capabilities and version 1 is not. The earliest model is
  // asked whatever version it reports, which is why the request's completion accepts a failure
  // from it.
  return isKM2 || jsonUInt64ForKey(&infoValue, kFieldCameraProtocolVersion) > 1;
}

void ZVInitCommand::remapLegacyInfoKeys(Dictionary& info) {
  info.set(Value(kZVCameraInfoDefaultCredentialsKey), Value(std::string()));
}

std::optional<std::string_view> ZVInitCommand::legacyDescriptorFolder(uint64_t model,
                                                                      const std::optional<ZVVersion>& firmware) {
  if (model == kDelmireModel && firmware && firmware->compare(ZVVersion(kPhase2FirmwareVersion)) > 0) {
    return kDelmirePhase2Folder;
  }
  for (const auto& entry : kLegacyFolders) {
    if (entry.model == model) return entry.folder;
  }
  return std::nullopt;
}

void ZVInitCommand::mergeLegacyJSON(Dictionary& description) {
  const auto bundle = ZVUtilities::frameworkBundle();
  if (bundle) mergeLegacyJSON(description, bundle->path());
}

void ZVInitCommand::mergeLegacyJSON(Dictionary& description, const fs::path& resources) {
  const Value document(description);
  const platform::Value* info = jsonDictionaryForKey(&document, kZVCameraDescriptionJSONInfoKey);
  const auto folder = legacyDescriptorFolder(
      jsonUInt64ForKey(info, kZVCameraInfoModelNumberKey),
      ZVVersion::versionWithString(jsonStringForKey(info, kZVCameraDescriptionJSONFirmwareVersionKey)));
  // This and the early returns below leave the document untouched, so a camera without a usable
  // descriptor still completes the handshake, with its info alone.
  if (!folder) return;
  // For model 2 this is settings/kn3/pellando/descriptor.json under the resources folder.
  const fs::path path = resources / kLegacyDescriptorsFolder / *folder / kLegacyDescriptorFile;
  ZVLOG(ZVLOG_ZelvoSDK_Camera_Connector, ZVSDKLogLevelDebug, "filepath: %s", path.c_str());
  platform::ErrorPtr error;
  const auto bytes = platform::FileManager::readFile(path, &error);
  if (!bytes) return;
  const auto parsed = Value::fromJSON(platform::ByteView(bytes->data(), bytes->size()));
  if (!parsed) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Connector, ZVSDKLogLevelError, "descriptor %s is not JSON", path.c_str());
    return;
  }
  // The descriptor goes on top, so a top-level key it shares with the document is replaced whole;
  // an "info" entry in the file would displace the one built from the replies.
  description = merged(std::move(description), *parsed);
}

// ---- Settings cache ----

std::optional<fs::path> ZVInitCommand::settingsCacheFileForVersion(const ZVVersion& version) {
  const auto folder = version.fileNameVersionString();
  if (!folder) return std::nullopt;
  // The version is the folder and the file name is fixed, so after a firmware update the path
  // differs and the old settings are no longer found.
  return ZelvoSDKConfiguration::sharedInstance().settingsCacheURL() / *folder / kSettingsCacheFileName;
}

std::optional<Dictionary> ZVInitCommand::readSettingsJSONCacheForVersion(const ZVVersion& version) {
  const auto file = settingsCacheFileForVersion(version);
  if (!file) return std::nullopt;
  const auto bytes = platform::FileManager::readFile(*file);
  if (!bytes) return std::nullopt;
  auto parsed = Value::fromJSON(platform::ByteView(bytes->data(), bytes->size()));
  // JSON of another kind counts as no cache, just like a missing file. cacheSettingsJSON depends
  // on this to tell a damaged file from a good one.
  if (!parsed || !parsed->isDictionary()) return std::nullopt;
  return *parsed->dictionaryPtr();
}

void ZVInitCommand::cacheSettingsJSON(const Dictionary& settings, const ZVVersion& version) {
  const auto file = settingsCacheFileForVersion(version);
  if (!file) {
    ZVLOG(ZVLOG_ZelvoSDK_Camera_Connector, ZVSDKLogLevelInfo, "not caching the settings of firmware %s",
          platform::PrintableText::of(version.fullVersionStringValue(), 80).c_str());
    return;
  }
  // A good file stays as it is; one that does not read back is replaced.
  if (readSettingsJSONCacheForVersion(version)) return;
  // A result that tests true ends the attempt before anything is written.
  if (platform::FileManager::createPrivateDirectory(file->parent_path())) return;
  const auto text = Value(settings).toJSON();
  // The write below is best effort, its result being dropped, and mode 0600 lets only the file's
  // owner read or write it.
  if (!text) return;
  (void)platform::FileManager::writeFileAtomically(
      *file, platform::ByteView(reinterpret_cast<const uint8_t*>(text->data()), text->size()), 0600);
}
