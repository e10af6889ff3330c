#pragma once
// The pose of the back lens relative to the front: shifts in millimetres, angles in degrees. A
// value.

class ZVMPoseParameters {
 public:
  double xShift = 0;
  double yShift = 0;
  double zShift = 0;
  double xAngle = 0;
  double yAngle = 0;
  double zAngle = 0;
};
