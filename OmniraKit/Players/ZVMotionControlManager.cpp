/*
 * Keeps the yaw offset across a pause: yaw 50 over initial 20 stores 30, and yaw 70 while paused
 * moves the initial to 40.
 */
#include "OmniraKit/Players/ZVMotionControlManager.h"

ZVMotionControlManager::ZVMotionControlManager() : queue_(platform::OperationQueue::create("ZVMotionControlManager")) {
  start();
}

void ZVMotionControlManager::pauseUpdate() {
  if (paused_)
    initialYaw_ = yaw_ - pausedYawDiff_;
  else
    pausedYawDiff_ = yaw_ - initialYaw_;
}
