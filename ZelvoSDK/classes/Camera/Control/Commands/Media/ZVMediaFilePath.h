#pragma once
// The folder and file names a camera reports go into request URLs, so each must stand as exactly
// one name: a name that is empty, "." or "..", or that holds a control character, is refused (it
// could reach another file or break the request), and every other name is escaped as one segment,
// a "/" inside it included, so that it can neither leave its folder nor change a query.
// Stateless; any thread.

#include <optional>
#include <string>
#include <string_view>

#include "ZelvoSDK/classes/Camera/Control/Commands/ZVCommandDescription.h"
#include "ZelvoSDK/classes/Models/Values/ZVCameraMedia.h"
#include "platform/foundation/Error.h"

class ZVMediaFilePath {
 public:
  ZVMediaFilePath() = delete;

  // A usable name without any "/": for names that are put into a path as they are.
  static bool isSafeName(std::string_view name);
  // "<folder>/<name>" with each name percent-encoded on its own (only letters, digits and "-._~"
  // stay), the form a file-path query item carries; none when either is absent or not usable.
  static std::optional<std::string> path(const std::optional<std::string>& folder,
                                         const std::optional<std::string>& name);
  // SDK error 10, for a command that refuses a media item whose names are not safe.
  static platform::ErrorPtr unsafeNameError();
  // The arguments of a request whose first query item is the item's "<folder>/<name>": refused
  // with SDK error 4 "media must be not nil" without an item, with SDK error 10 for unsafe names.
  static ZVRequestArguments requestArguments(const ZVCameraMediaPtr& media);
};
