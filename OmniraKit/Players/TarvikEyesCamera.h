#pragma once
// The interactive virtual camera of the 360° player: it owns the viewing rotation and the field of
// view (degrees), turns drags, drag-zoom, drag-rotate, scroll, magnify and rotate input into them
// (drags smoothed by a spring), runs fov and look-at easings, the little-planet intro (from a view
// turned towards a pole at 260° into the normal view at 100°), and a stabilized, an
// orientation-touch and a keyframe mode. Each frame, updateMVMatrix() produces the model-view
// matrix and its inverse for the renderer.
//
// Threads: input, easing starts and mode changes come on the main thread; updateMVMatrix() (with
// the easing and little-planet steps) and keyframe updates on the display-link thread. Matrices and
// points are copied whole under a lock, scalars and flags are atomic. Easing completions and the
// fov spring-back go to the main queue; the little-planet completion runs on the frame thread.
// Times come from platform::Clock::current().

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>

#include "OmniraKit/Players/TarvikEyesAngles.h"
#include "OmniraKit/Players/TarvikEyesCameraDelegate.h"
#include "OmniraKit/Players/TarvikEyesEase.h"
#include "OmniraKit/Players/ZVMotionControlManager.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/gpu/GLKMath.h"
#include "platform/ui/Geometry.h"

class TarvikEyesCamera : public ZVMotionControlManagerDelegate,
                         public std::enable_shared_from_this<TarvikEyesCamera> {
 public:
  using Matrix = platform::GLKMatrix4;
  using Completion = std::function<void()>;

  // Gesture state of a drag-zoom or drag-rotate.
  enum DragState : unsigned { DragBegan = 0, DragMoved = 1, DragEnded = 2 };

  // The lowest fov a gesture reaches, whatever fovMin says.
  static constexpr float kGestureFovFloor = 30;
  static constexpr float kLittlePlanetStartFov = 260;
  static constexpr float kNormalFov = 100;
  static constexpr double kSpringBackDuration = 0.4;

  static std::shared_ptr<TarvikEyesCamera> initWithReference(float referenceYaw, float referencePitch);
  ~TarvikEyesCamera() override;

  void setVelocity(float velocityDegrees, float smoothness, float damping);
  void updateWindowSize(platform::Size size) { setMacWindowSize(size); }

  // The frame update.
  void updateMVMatrix();

  // Drags. `drag` takes y-down points, `macDrag` y-up ones.
  void startDrag(platform::Point point);
  void drag(platform::Point point);
  void macDrag(platform::Point point);
  void stopDrag() {}
  // `windowFrame` is the frame of the window the drag happens in, when there is one.
  void macRotateDrag(platform::Point point, std::optional<platform::Rect> windowFrame, unsigned state);
  void rotate(double radians);

  // Zoom.
  void startZoom();
  void zoom(double magnification);
  void stopZoom();
  void scrollZoom(double deltaY, bool hasPreciseScrollingDeltas);
  void macZoomDrag(platform::Point point, unsigned state);

  void setFov(float fov) { fov_ = fov; }
  void setFov(float fov, double duration, Completion completion);
  void moveTo(float yaw, float pitch, double duration, Completion completion);
  void easingFovCancel();
  void checkFovBounds();
  void reorientCameraWithDuration(double duration, Completion completion);
  void reset();
  void resetHorizon();
  void setNewInitialRotation(const Matrix& m) { setInitialRotation(m); }

  // The little planet.
  void enableLittlePlanetAnimationWithDuration(double duration, Completion completion);
  void startLittlePlanetAnimation();
  void littlePlanetStartSetup();
  Matrix littlePlanetAnimationProcessWithCurrentEndpoint(const Matrix& endpoint);
  Matrix littlePlanetAnimationProcessWithCurrentEndpointOld(const Matrix& endpoint);

  // Modes.
  void setStabilizedMode(bool enabled);
  void enableOrientationTouchMode(bool enabled);
  void enableTouch(bool enabled) { touchDisabled_ = !enabled; }
  void setKeyframeModeEnabled(bool enabled);
  void updateStateWithKeyframeRotation(const Matrix& rotation);

  void pauseMotion();
  void resumeMotion();
  bool isPaused() const { return !motionManager_ || motionManager_->paused(); }
  bool isReady() const { return true; }
  void removeBoundaries() { boundaries_ = false; }
  void perspectiveChange();
  platform::Point getTouchPointInScreenSpace(platform::Point point) const { return point; }
  void motionWithYaw(double, double, double) override {}

  static float clamp(float x, float lo, float hi);
  static float wrap(float x, float lo, float hi);
  static void rotationMatrixToEuler(const Matrix& m, float* yaw, float* pitch, float* roll);
  static Matrix eulerToRotationMatrix(float yaw, float pitch, float roll);
  static Matrix defaultDeviceRotationMatrix() { return platform::GLKMatrix4Identity; }
  void updateReferenceWithCurrentDeviceRotation();

  // Plain accessors.
  float yawMin() const { return yawMin_; }
  void setYawMin(float v) { yawMin_ = v; }
  float yawMax() const { return yawMax_; }
  void setYawMax(float v) { yawMax_ = v; }
  float pitchMin() const { return pitchMin_; }
  void setPitchMin(float v) { pitchMin_ = v; }
  float pitchMax() const { return pitchMax_; }
  void setPitchMax(float v) { pitchMax_ = v; }
  bool lockYaw() const { return lockYaw_; }
  void setLockYaw(bool v) { lockYaw_ = v; }
  bool lockPitch() const { return lockPitch_; }
  void setLockPitch(bool v) { lockPitch_ = v; }
  bool lockRoll() const { return lockRoll_; }
  void setLockRoll(bool v) { lockRoll_ = v; }
  bool stabilizedModeEnabled() const { return stabilizedModeEnabled_; }
  bool orientationChangeTouchModeEnabled() const { return orientationChangeTouchModeEnabled_; }
  bool zooming() const { return zooming_; }
  void setZooming(bool v) { zooming_ = v; }
  bool deviceRotationUpdated() const { return deviceRotationUpdated_; }
  void setDeviceRotationUpdated(bool v) { deviceRotationUpdated_ = v; }
  bool upIsCounterClockwise() const { return upIsCounterClockwise_; }
  bool littlePlanetAnimation() const { return littlePlanetAnimation_; }
  void setLittlePlanetAnimation(bool v) { littlePlanetAnimation_ = v; }
  bool keyframeMode() const { return keyframeMode_; }
  bool touchDisabled() const { return touchDisabled_; }
  float yaw() const { return yaw_; }
  void setYaw(float v) { yaw_ = v; }
  float pitch() const { return pitch_; }
  void setPitch(float v) { pitch_ = v; }
  float roll() const { return roll_; }
  void setRoll(float v) { roll_ = v; }
  float fov() const { return fov_; }
  float fovMin() const { return fovMin_; }
  void setFovMin(float v) { fovMin_ = v; }
  float fovMax() const { return fovMax_; }
  void setFovMax(float v) { fovMax_ = v; }
  float rollMin() const { return rollMin_; }
  void setRollMin(float v) { rollMin_ = v; }
  float rollMax() const { return rollMax_; }
  void setRollMax(float v) { rollMax_ = v; }
  float touchYaw() const { return touchYaw_; }
  void setTouchYaw(float v) { touchYaw_ = v; }
  float touchPitch() const { return touchPitch_; }
  void setTouchPitch(float v) { touchPitch_ = v; }
  float touchRoll() const { return touchRoll_; }
  void setTouchRoll(float v) { touchRoll_ = v; }
  float gyroYaw() const { return gyroYaw_; }
  float gyroPitch() const { return gyroPitch_; }
  float gyroRoll() const { return gyroRoll_; }
  float refYaw() const { return refYaw_; }
  void setRefYaw(float v) { refYaw_ = v; }
  float refPitch() const { return refPitch_; }
  void setRefPitch(float v) { refPitch_ = v; }
  float refRoll() const { return refRoll_; }
  void setRefRoll(float v) { refRoll_ = v; }
  float velocity() const { return velocity_; }
  float damping() const { return damping_; }
  float smoothness() const { return smoothness_; }
  float fovRef() const { return fovRef_; }
  float scalePrev() const { return scalePrev_; }
  float scaleFactor() const { return scaleFactor_; }
  float littlePlanetStartFov() const { return littlePlanetStartFov_; }
  std::shared_ptr<TarvikEyesCamera> masterCamera() const { return masterCamera_.lock(); }
  void setMasterCamera(std::weak_ptr<TarvikEyesCamera> camera) { masterCamera_ = std::move(camera); }
  std::shared_ptr<TarvikEyesCameraDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<TarvikEyesCameraDelegate> d) { delegate_ = std::move(d); }
  const std::shared_ptr<ZVMotionControlManager>& motionManager() const { return motionManager_; }
  double littlePlanetDuration() const { return littlePlanetDuration_; }
  double currentPercentOfAnimation() const;
  const platform::DispatchQueuePtr& littlePlanetAnimationSerialQueue() const { return littlePlanetQueue_; }
  bool hasFovEasing() const;
  bool hasLookAtEasing() const;

  platform::Point dragPos() const;
  void setDragPos(const platform::Point& p);
  platform::Point spring() const;
  void setSpring(const platform::Point& p);
  platform::Size macWindowSize() const;
  void setMacWindowSize(const platform::Size& s);
  platform::Point zoomDragPos() const;
  void setZoomDragPos(const platform::Point& p);
  platform::Point rotateDragPos() const;
  void setRotateDragPos(const platform::Point& p);
  Matrix modelViewMatrix() const;
  void setModelViewMatrix(const Matrix& m);
  Matrix modelViewInverseMatrix() const;
  void setModelViewInverseMatrix(const Matrix& m);
  Matrix initialRotation() const;
  void setInitialRotation(const Matrix& m);
  Matrix deviceRotationMatrix() const;
  void setDeviceRotationMatrix(const Matrix& m);
  Matrix touchRotationMatrix() const;
  void setTouchRotationMatrix(const Matrix& m);
  Matrix littlePlanetStartPosition() const;
  Matrix littlePlanetCurrentPosition() const;

 private:
  TarvikEyesCamera(float referenceYaw, float referencePitch);

  bool inputIgnored() const { return littlePlanetAnimation_ || orientationChangeTouchModeEnabled_ || touchDisabled_; }
  void dragBy(float dx, float dy, platform::Point point);
  void updateTouchAngles(platform::Point delta);
  // Stores a gesture's fov held to [30, fovMax]; true when it was held at fovMax.
  bool applyGestureFov(float fov);
  // fov / divisor, the widest fov for a divisor that is not positive.
  float fovDividedBy(double divisor) const;
  void advanceEasings();
  void clearTouchState();
  static double secondsSince(platform::Clock::TimePoint start);

  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  std::atomic<float> yawMin_{-kInfinity}, yawMax_{kInfinity};
  std::atomic<float> pitchMax_{kInfinity}, pitchMin_{-kInfinity};
  std::atomic<bool> boundaries_{false};

  // Both easings, their end points, dates and completions.
  mutable std::mutex easeMutex_;
  std::optional<TarvikEyesEase> easeLookAt_;
  platform::Clock::TimePoint easeLookAtStartDate_{};
  float easeLookAtYawFrom_ = 0, easeLookAtYawTo_ = 0, easeLookAtPitchFrom_ = 0, easeLookAtPitchTo_ = 0;
  Completion easeLookAtOnComplete_;
  std::optional<TarvikEyesEase> easeFov_;
  platform::Clock::TimePoint easeFovStartDate_{};
  float easeFovFrom_ = 0, easeFovTo_ = 0;
  Completion easeFovOnComplete_;

  std::atomic<bool> lockYaw_{false}, lockPitch_{false}, lockRoll_{false};
  std::atomic<bool> stabilizedModeEnabled_{false}, orientationChangeTouchModeEnabled_{false};
  std::atomic<bool> zooming_{false}, deviceRotationUpdated_{false}, upIsCounterClockwise_{false};
  std::atomic<bool> littlePlanetAnimation_{false}, keyframeMode_{false}, touchDisabled_{false};
  std::atomic<float> yaw_{0}, pitch_{0}, roll_{0};
  std::atomic<float> fov_{kNormalFov}, fovMin_{30}, fovMax_{290};
  std::atomic<float> rollMin_{-kInfinity}, rollMax_{kInfinity};
  std::atomic<float> touchYaw_{0}, touchPitch_{0}, touchRoll_{0};
  std::atomic<float> gyroYaw_{0}, gyroPitch_{0}, gyroRoll_{0};
  std::atomic<float> refYaw_{0}, refPitch_{0}, refRoll_{0};
  std::atomic<float> velocity_, damping_{0.9f}, smoothness_{0.8f};
  std::atomic<float> fovRef_{0}, scalePrev_{0}, scaleFactor_{0};
  std::atomic<float> littlePlanetStartFov_{0};
  std::weak_ptr<TarvikEyesCamera> masterCamera_;
  std::weak_ptr<TarvikEyesCameraDelegate> delegate_;
  std::shared_ptr<ZVMotionControlManager> motionManager_;

  // The little planet: its start, length and completion; the progress and current position are
  // only touched on littlePlanetQueue_.
  mutable std::mutex littlePlanetMutex_;
  std::optional<platform::Clock::TimePoint> littlePlanetStart_;
  std::atomic<double> littlePlanetDuration_{0};
  Completion littlePlanetCompletionBlock_;
  platform::DispatchQueuePtr littlePlanetQueue_;
  double currentPercentOfAnimation_ = 0;
  Matrix littlePlanetStartPosition_ = platform::GLKMatrix4Identity;
  Matrix littlePlanetCurrentPosition_ = platform::GLKMatrix4Identity;

  // The whole-value fields.
  mutable std::mutex valueMutex_;
  platform::Point dragPos_, spring_, zoomDragPos_, rotateDragPos_;
  platform::Size macWindowSize_;
  Matrix modelViewMatrix_ = platform::GLKMatrix4Identity;
  Matrix modelViewInverseMatrix_ = platform::GLKMatrix4Identity;
  Matrix initialRotation_ = platform::GLKMatrix4Identity;
  Matrix deviceRotationMatrix_ = platform::GLKMatrix4Identity;
  Matrix touchRotationMatrix_ = platform::GLKMatrix4Identity;
};
