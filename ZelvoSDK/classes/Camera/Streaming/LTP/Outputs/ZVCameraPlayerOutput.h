#pragma once
// The base of the player's outputs: each attaches to a player, takes from it the pipeline object
// it hooks into (a decoder, the demultiplexer or the parser) and unhooks when detached. Abstract:
// only the four outputs are ever made. The object an output hooks into holds it until it is
// detached.

#include "ZelvoSDK/classes/Camera/Streaming/LTP/Outputs/ZVCameraPlayerPipeline.h"

class ZVCameraPlayerOutput {
 public:
  virtual ~ZVCameraPlayerOutput() = default;
  virtual void attachToPlayer(ZVCameraPlayerPipeline& player) = 0;
  virtual void detachFromPlayer(ZVCameraPlayerPipeline& player) = 0;

 protected:
  ZVCameraPlayerOutput() = default;
};
