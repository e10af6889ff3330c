#pragma once
// The base of QuickTime file readers and writers: the movie atom tree of the file.

#include <string_view>

#include "ZelvoMetadata/QuickTime/MovieAtom.h"
#include "ZelvoMetadata/QuickTime/ZelvoMetaDataHandlerName.h"

class QuickTimeFile {
 public:
  // The handler name (or the text in it) of the camera's telemetry tracks.
  static constexpr std::string_view ZelvoMetadataTelemetryComponentName = MovaraQuickTime64Atom::ZelvoMetaDataHandlerName;

  virtual ~QuickTimeFile() = default;

  MovaraQuickTime64Atom::MovieAtom& GetMovieAtom() { return movieAtom_; }
  const MovaraQuickTime64Atom::MovieAtom& GetMovieAtom() const { return movieAtom_; }

 protected:
  MovaraQuickTime64Atom::MovieAtom movieAtom_;
};
