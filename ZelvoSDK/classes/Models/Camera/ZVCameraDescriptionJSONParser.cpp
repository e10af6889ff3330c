/*
 * Turns a camera's description document into a ZVCameraDescriptor. parse first lets
 * checkForUpdatedCameraDescription swap the document for a newer one shipped in the framework's
 * resources, then checks the required keys, then runs the parsers that ZVJSONParsersProvider picks
 * for the schema version. The order of the parsers matters: modes come before the mode groups and
 * settings before the display groups and filters, because the later parsers receive the earlier
 * results. Nothing is moved into the descriptor until all of them have run.
 */
#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONParser.h"

#include <array>

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptionJSONKeys.h"
#include "ZelvoSDK/classes/Models/Camera/ZVJSONParsersProvider.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfoKeys.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraModelTable.h"
#include "ZelvoSDK/classes/Models/Values/ZVVersion.h"
#include "ZelvoSDK/classes/Utilities/IntegerText.h"
#include "ZelvoSDK/classes/Utilities/JSONSafety.h"
#include "ZelvoSDK/classes/Utilities/ZVSDKError.h"
#include "ZelvoSDK/classes/Utilities/ZVUtilities.h"
#include "platform/foundation/FileManager.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kShippedDescriptionsFolder = "settings";
constexpr std::array<std::string_view, 4> kRequiredKeys = {
    kZVCameraDescriptionJSONDisplayHintsKey, kZVCameraDescriptionJSONFiltersKey, kZVCameraDescriptionJSONModesKey,
    kZVCameraDescriptionJSONCommandsKey};

// Splits at each dot and keeps empty parts: "4.12" gives "4" and "12", and an empty text gives one
// empty part, so the result always has a first element. The parts are views into the text, which
// must outlive them.
std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t dot; (dot = text.find('.', start)) != std::string_view::npos; start = dot + 1) {
    parts.push_back(text.substr(start, dot - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

}  // namespace

int64_t ZVCameraDescriptionJSONParser::parseSchemaVersion(const platform::Value& document) {
  const auto number = jsonNumberForKey(&document, kZVCameraDescriptionJSONSchemaVersionKey);
  // A document without a numeric schema version is read as schema 1, the oldest format.
  return number ? number->toInt64() : 1;
}

// Reads the info from the document exactly as given: neither the update check nor the required
// keys apply here.
std::shared_ptr<ZVCameraInfo> ZVCameraDescriptionJSONParser::parseCameraInfo(const platform::Value& document) {
  ZVJSONParsersProvider provider(parseSchemaVersion(document));
  return provider.infoParser()->infoWithJSONObject(document);
}

platform::Value ZVCameraDescriptionJSONParser::checkForUpdatedCameraDescription(const platform::Value& document) {
  const auto bundle = ZVUtilities::frameworkBundle();
  // Without the framework bundle there are no shipped descriptions to compare with, so the
  // camera's document stands.
  if (!bundle) return document;
  return checkForUpdatedCameraDescription(document, bundle->path());
}

// Each failed step returns the camera's document unchanged, so a missing folder, an unreadable
// file or malformed JSON never causes an error here.
platform::Value ZVCameraDescriptionJSONParser::checkForUpdatedCameraDescription(const platform::Value& document,
                                                                                const fs::path& resources) {
  const platform::Value* info = jsonDictionaryForKey(&document, kZVCameraDescriptionJSONInfoKey);
  const auto firmware = jsonStringForKey(info, kZVCameraDescriptionJSONFirmwareVersionKey);
  const auto version = jsonStringForKey(&document, kZVCameraDescriptionJSONVersionKey);
  if (!firmware || !version) return document;
  const auto firmwareParts = components(*firmware);
  // The third part is read below for one model, so a shorter firmware version must stop here.
  if (firmwareParts.size() < 3) return document;
  // The model code names a folder: only a well-formed one is used.
  const auto modelCode = ZVVersion(*firmware).modelCode();
  if (!modelCode) return document;

  const auto versionParts = components(*version);
  const int64_t major = integerValueOfText(versionParts[0]);
  // A version without a dot has minor 0, so a shipped file numbered 1 or higher replaces it.
  const int64_t minor = versionParts.size() > 1 ? integerValueOfText(versionParts[1]) : 0;
  // This model numbers its descriptions of major 4 by the firmware's major version instead.
  const int64_t folderNumber =
      *modelCode == kZVCameraModelString_VEXA_4_ZANDOR && major == 4 ? integerValueOfText(firmwareParts[2]) : major;
  // The layout is settings, model code, major number, with files named by minor number: version
  // "4.12" is looked up in folder 4.
  const fs::path folder = resources / kShippedDescriptionsFolder / *modelCode / std::to_string(folderNumber);

  std::optional<fs::path> newest;
  // Starting from the camera's own minor makes the search strict: at minor 12 a shipped 12.json is
  // passed over, and of 13.json and 15.json the latter wins. The order in which the files are
  // listed does not matter.
  int64_t newestNumber = minor;
  for (const auto& relative : platform::FileManager::subpaths(folder)) {
    std::error_code ec;
    // Folders are skipped; the error_code overload keeps a failing file check from throwing and
    // treats the entry as no file.
    if (!fs::is_regular_file(folder / relative, ec)) continue;
    // The extension is removed before the number is read, so "15.json" is read as "15".
    const int64_t number = integerValueOfText(fs::path(relative).replace_extension().string());
    if (number > newestNumber) {
      newest = relative;
      newestNumber = number;
    }
  }
  if (!newest) return document;

  const auto bytes = platform::FileManager::readFile(folder / *newest);
  auto shipped = bytes ? platform::Value::fromJSON(platform::ByteView(bytes->data(), bytes->size())) : std::nullopt;
  if (!shipped || !shipped->isDictionary()) return document;
  // Copied so that the info can be replaced before the dictionary becomes the new document.
  platform::Dictionary replaced = *shipped->dictionaryPtr();
  const platform::Value* cameraInfo = document.find(kZVCameraDescriptionJSONInfoKey);
  // The info stays the camera's own, since it describes this device and its firmware; everything
  // else comes from the shipped file.
  replaced.set(std::string(kZVCameraDescriptionJSONInfoKey), cameraInfo ? *cameraInfo : platform::Value());
  return platform::Value(std::move(replaced));
}

std::shared_ptr<ZVCameraDescriptor> ZVCameraDescriptionJSONParser::parse(const platform::Value& cameraDocument,
                                                                         platform::ErrorPtr* error) {
  // Cleared first so that an error left from an earlier call is not mistaken for a failure of this
  // one.
  if (error) *error = nullptr;
  const platform::Value document = checkForUpdatedCameraDescription(cameraDocument);
  // A JSON null under a required key counts as present.
  const platform::Dictionary* entries = document.dictionaryPtr();
  // Checked on the document chosen above, so a shipped replacement must have these keys as well.
  for (const auto key : kRequiredKeys) {
    if (!entries || !entries->find(key)) {
      if (error) {
        *error = ZVSDKError::errorWithCodeMessageData(ZVSDKErrorCodeInvalidData, "Could not parse camera description",
                                                      document);
      }
      return nullptr;
    }
  }

  // Taken from the chosen document, not from cameraDocument: a shipped file may use another
  // schema, and the parsers must fit the text they read.
  const int64_t schemaVersion = parseSchemaVersion(document);
  ZVJSONParsersProvider provider(schemaVersion);
  auto info = provider.infoParser()->infoWithJSONObject(document);
  ZVCameraDescriptor::Modes modes;
  // The provider may have no parser for this part, and the modes then stay empty. The parsers
  // called without such a check, as for the mode groups, settings and filters, must exist for
  // every schema version.
  if (const auto* parser = provider.modesParser()) modes = parser->modesWithJSONObject(document);
  // The modes are passed by pointer, here and to the mapped mode groups, so they must stay in
  // place until both parsers are done.
  auto modeGroups = provider.modeGroupsParser()->modeGroupsWithJSONObject(document, &modes);
  ZVCameraDescriptor::ModeMaps modeMaps;
  if (const auto* parser = provider.modeMapsParser()) modeMaps = parser->modeMapsWithJSONObject(document);
  ZVCameraDescriptor::ModeGroups mappedModeGroups;
  if (const auto* parser = provider.mappedModeGroupsParser()) {
    mappedModeGroups = parser->modeGroupsWithJSONObject(document, &modes);
  }
  auto settings = provider.settingsParser()->settingsWithJSONObject(document);
  auto commands = provider.commandsParser()->commandsWithJSONObject(document);
  // Takes the parsed settings, as the filters parser below does, so the settings parser must run
  // before either.
  auto groups = provider.settingsDisplayGroupsParser()->displayGroupsWithJSONObject(document, settings);
  ZVCameraDescriptor::Categories categories;
  if (const auto* parser = provider.settingsDisplayGroupCategoriesParser()) {
    categories = parser->categoriesWithJSONObject(document);
  }
  auto filters = provider.filtersParser()->filtersWithJSONObject(document, settings);

  auto descriptor = ZVCameraDescriptor::create();
  descriptor->setSchemaVersion(schemaVersion);
  descriptor->setInfo(std::move(info));
  descriptor->setModes(std::move(modes));
  descriptor->setModeGroups(std::move(modeGroups));
  descriptor->setModeMaps(std::move(modeMaps));
  descriptor->setMappedModeGroups(std::move(mappedModeGroups));
  // Moving the settings out is possible only now that the display groups and filters have been
  // built from them.
  descriptor->setSettings(std::move(settings));
  descriptor->setCommands(std::move(commands));
  descriptor->setSettingsDisplayGroups(std::move(groups));
  descriptor->setSettingsDisplayGroupCategories(std::move(categories));
  descriptor->setFilters(std::move(filters));
  return descriptor;
}
