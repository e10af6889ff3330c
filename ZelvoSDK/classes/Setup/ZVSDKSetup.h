#pragma once
// What the SDK sets up when it loads: the one list of the classes that layers above the camera
// model give it (features, status commands, the sensor manager, the provisioner, the player
// provider), so a camera finds them however it was made. Runs once, at load; calling it again
// changes nothing. Any thread.

class ZVSDKSetup {
 public:
  static void registerClasses();
};
