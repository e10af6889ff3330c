#pragma once
// The per-frame exposure record of the two lenses: shutter speed and sensor gain of each and the
// frame's presentation time in seconds. Values are stored as given, negative and zero included.
// A plain value; one thread at a time.

struct ZVSphericalFrameMetadata {
  double frontShutterSpeed = 0;
  double frontSensorGain = 0;
  double backShutterSpeed = 0;
  double backSensorGain = 0;
  double timeInSeconds = 0;
};
