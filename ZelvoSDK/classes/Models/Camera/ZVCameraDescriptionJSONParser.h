#pragma once
// Turns a camera description document into a ZVCameraDescriptor, with the parsers of the
// document's schema. Before parsing, a newer description of the same model and major version
// shipped with the SDK replaces the camera's own, keeping the camera's "info". Parsing is lenient:
// only a document without one of "display_hints", "filters", "modes" and "commands" fails.
// Stateless; any thread.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "ZelvoSDK/classes/Models/Camera/ZVCameraDescriptor.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraInfo.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class ZVCameraDescriptionJSONParser {
 public:
  // The descriptor, or none with SDK error 9 "Could not parse camera description" in `error`,
  // the document as it stood after the replacement check attached. `error` is cleared on success.
  static std::shared_ptr<ZVCameraDescriptor> parse(const platform::Value& document, platform::ErrorPtr* error);
  // The info of the document, read by the info parser of its schema.
  static std::shared_ptr<ZVCameraInfo> parseCameraInfo(const platform::Value& document);
  // "schema_version" when it is a number, else 1.
  static int64_t parseSchemaVersion(const platform::Value& document);

  // The newest shipped description that replaces the document, with the document's "info", or
  // the document itself. Shipped files are "<n>.json" under
  // <resources>/settings/<model code>/<description major>/, and replace a document whose minor
  // version is below n. The model code is taken only when it is a valid one, so camera text never
  // names another folder. The first form looks in the SDK's resource bundle.
  static platform::Value checkForUpdatedCameraDescription(const platform::Value& document);
  static platform::Value checkForUpdatedCameraDescription(const platform::Value& document,
                                                          const std::filesystem::path& resources);
};
