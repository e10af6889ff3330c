/*
 * Works out the view matrix and field of view of a 360° viewer from device motion, drags, zooms,
 * timed eases and a little-planet opening. Input calls change the touch rotation or the field of
 * view, and `updateMVMatrix` then advances the eases, multiplies the device, initial and touch
 * rotations and stores the result with its inverse. Drags, rolls and the horizon reset read that
 * inverse, so they work from the view as last updated. Whole matrices and points sit behind one
 * mutex, ease state behind another, and little-planet positions on a serial queue.
 */
#include "OmniraKit/Players/TarvikEyesCamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "OmniraKit/AssetProviders/Utilities/ZVSphericalUtilities.h"

namespace {

using Matrix = TarvikEyesCamera::Matrix;
using platform::GLKMatrix4Identity;
using platform::GLKMatrix4MakeRotation;
using platform::GLKMatrix4Multiply;

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

// For a pure rotation the transpose is also the inverse, which is how this file uses it. Storage
// is column by column, so the element at index 2 (column 0, row 2) moves to index 8.
Matrix transpose(const Matrix& m) {
  Matrix t{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t.m[4 * r + c] = m.m[4 * c + r];
  return t;
}

// The first three elements of a column, normalised (a zero column stays zero).
Vec3 normalisedColumn(const Matrix& m, int column) {
  Vec3 v{m.m[4 * column], m.m[4 * column + 1], m.m[4 * column + 2]};
  const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  // Dividing by a zero length would spread NaN through every later matrix. A zero vector passes
  // through, and `rotateBy` then leaves its matrix unchanged.
  if (length > 0) v = {v.x / length, v.y / length, v.z / length};
  return v;
}

// m × R(angle, axis): the rotation applies first.
Matrix rotateBy(const Matrix& m, float radians, Vec3 axis) {
  // A zero axis has no direction and cannot be normalised into a rotation.
  if (axis.x == 0 && axis.y == 0 && axis.z == 0) return m;
  return GLKMatrix4Multiply(m, GLKMatrix4MakeRotation(radians, axis.x, axis.y, axis.z));
}

platform::simd_float4x4 toSimd(const Matrix& m) {
  platform::simd_float4x4 s;
  // Both types store columns, so elements are copied straight across with no transposition.
  for (int c = 0; c < 4; ++c) s.columns[c] = {m.m[4 * c], m.m[4 * c + 1], m.m[4 * c + 2], m.m[4 * c + 3]};
  return s;
}

Matrix fromSimd(const platform::simd_float4x4& s) {
  Matrix m{};
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) m.m[4 * c + r] = s.columns[c][r];
  return m;
}

Matrix slerp(const Matrix& from, const Matrix& to, double fraction) {
  return fromSimd(ZVSphericalUtilities::slerpGLKMatrixFromStart(toSimd(from), toSimd(to), fraction));
}

// Queued even when already on the main thread, so the block runs after the current call has
// returned and not in the middle of it.
void onMain(std::function<void()> block) { platform::DispatchQueue::main()->async(std::move(block)); }

}  // namespace

TarvikEyesCamera::TarvikEyesCamera(float referenceYaw, float referencePitch)
    : velocity_(degToRad(25)),
      motionManager_(std::make_shared<ZVMotionControlManager>()),
      littlePlanetQueue_(platform::DispatchQueue::createSerial(
          "com.zelvo.spherical.tarvik.camera.little.planet.animation.queue")) {
  refYaw_ = referenceYaw;
  refPitch_ = referencePitch;
}

std::shared_ptr<TarvikEyesCamera> TarvikEyesCamera::initWithReference(float referenceYaw, float referencePitch) {
  std::shared_ptr<TarvikEyesCamera> camera(new TarvikEyesCamera(referenceYaw, referencePitch));
  // The delegate is a weak pointer to the camera, which can only be made once a `shared_ptr` owns
  // it, hence a factory. It is set before motion starts so that no callback is missed.
  camera->motionManager_->setDelegate(std::weak_ptr<ZVMotionControlManagerDelegate>(camera));
  camera->motionManager_->start();
  return camera;
}

TarvikEyesCamera::~TarvikEyesCamera() {
  {
    // Eases still running are dropped here and their completions are not called.
    std::lock_guard lock(easeMutex_);
    easeLookAt_.reset();
    easeFov_.reset();
  }
  if (motionManager_) motionManager_->stop();
}

void TarvikEyesCamera::setVelocity(float velocityDegrees, float smoothness, float damping) {
  velocity_ = static_cast<float>(velocityDegrees * std::numbers::pi / 180.0);
  smoothness_ = smoothness;
  damping_ = damping;
}

double TarvikEyesCamera::secondsSince(platform::Clock::TimePoint start) {
  return std::chrono::duration<double>(platform::Clock::current()->now() - start).count();
}

// ---- Frame update ----

void TarvikEyesCamera::updateMVMatrix() {
  advanceEasings();
  // The rightmost factor acts first: a world direction is turned by the touch rotation, then the
  // initial one, then the device's.
  Matrix view = GLKMatrix4Multiply(deviceRotationMatrix(), GLKMatrix4Multiply(initialRotation(), touchRotationMatrix()));
  // During the little-planet opening the combined view is only the end point, and the blend
  // towards it is what gets shown.
  if (littlePlanetAnimation_) view = littlePlanetAnimationProcessWithCurrentEndpoint(view);
  {
    std::lock_guard lock(valueMutex_);
    modelViewMatrix_ = view;
    // The transpose stands in for a true inverse, so the three factors must stay pure rotations
    // with no scale or translation.
    modelViewInverseMatrix_ = transpose(view);
  }
  float y = 0, p = 0, r = 0;
  rotationMatrixToEuler(view, &y, &p, &r);
  yaw_ = y;
  pitch_ = p;
  roll_ = r;
}

void TarvikEyesCamera::advanceEasings() {
  // A finished easing's completion is taken out with it, so that an easing started later keeps
  // its own completion and each one is called once.
  Completion lookAtDone, fovDone;
  bool fovRunning = false;
  {
    std::lock_guard lock(easeMutex_);
    if (easeLookAt_) {
      const double e = secondsSince(easeLookAtStartDate_);
      // Past its length an ease takes the target value itself, so no rounding from the curve
      // remains.
      if (e > easeLookAt_->duration()) {
        easeLookAt_.reset();
        yaw_ = easeLookAtYawTo_;
        pitch_ = easeLookAtPitchTo_;
        lookAtDone = std::move(easeLookAtOnComplete_);
        easeLookAtOnComplete_ = nullptr;
      } else {
        const float k = easeLookAt_->at(static_cast<float>(e));
        yaw_ = easeLookAtYawFrom_ + (easeLookAtYawTo_ - easeLookAtYawFrom_) * k;
        pitch_ = easeLookAtPitchFrom_ + (easeLookAtPitchTo_ - easeLookAtPitchFrom_) * k;
      }
    }
    if (easeFov_) {
      fovRunning = true;
      const double e = secondsSince(easeFovStartDate_);
      if (e > easeFov_->duration()) {
        easeFov_.reset();
        fov_ = easeFovTo_;
        fovDone = std::move(easeFovOnComplete_);
        easeFovOnComplete_ = nullptr;
      } else {
        // The ease yields a share of the way, not an angle: from 60 to 80 a share of 0.25 gives
        // 65.
        fov_ = easeFovFrom_ + (easeFovTo_ - easeFovFrom_) * easeFov_->at(static_cast<float>(e));
      }
    }
  }
  // Completions are handed on only after `easeMutex_` is released, because they may start a new
  // ease, which locks it.
  if (lookAtDone) onMain(std::move(lookAtDone));
  if (fovDone) onMain(std::move(fovDone));
  // `fovRunning` stays true on the step that finishes an ease, so the bounds are looked at again
  // on the next step. Checking during an ease would replace it with a spring-back.
  if (!fovRunning) checkFovBounds();
}

// ---- Euler angles ----

void TarvikEyesCamera::rotationMatrixToEuler(const Matrix& m, float* yaw, float* pitch, float* roll) {
  // Rounding can carry the sine a hair past ±1, which asin would turn into NaN.
  if (yaw) *yaw = std::atan2(-m.m[2], m.m[10]);
  // Element 6 holds the sine of the pitch, so the pitch comes back between -90° and 90°.
  if (pitch) *pitch = std::asin(std::clamp(m.m[6], -1.0f, 1.0f));
  // Elements 4 and 5 both carry the cosine of the pitch, which cancels in `atan2`. Near ±90° of
  // pitch both shrink to zero, and yaw and roll can no longer be told apart.
  if (roll) *roll = std::atan2(-m.m[4], m.m[5]);
}

// Builds roll × pitch × yaw about z, x and y, so the yaw acts first. It undoes
// `rotationMatrixToEuler` for pitches inside ±90°; a yaw of 90° alone gives -1 at index 2 and 1 at
// index 8.
Matrix TarvikEyesCamera::eulerToRotationMatrix(float yaw, float pitch, float roll) {
  const float sy = std::sin(yaw), cy = std::cos(yaw), sp = std::sin(pitch), cp = std::cos(pitch);
  const float sr = std::sin(roll), cr = std::cos(roll);
  Matrix m{};
  m.m[0] = cy * cr - sy * sp * sr;
  m.m[1] = sy * sp * cr + cy * sr;
  m.m[2] = -sy * cp;
  m.m[4] = -cp * sr;
  m.m[5] = cp * cr;
  m.m[6] = sp;
  m.m[8] = sp * sr * cy + cr * sy;
  m.m[9] = sy * sr - sp * cr * cy;
  m.m[10] = cy * cp;
  m.m[15] = 1;
  return m;
}

void TarvikEyesCamera::updateReferenceWithCurrentDeviceRotation() {
  float y = 0, p = 0;
  rotationMatrixToEuler(deviceRotationMatrix(), &y, &p, nullptr);
  // The device angles are added to the reference, so each call shifts it further by the present
  // device rotation.
  refYaw_ = refYaw_ + y;
  refPitch_ = refPitch_ + p;
}

float TarvikEyesCamera::clamp(float x, float lo, float hi) { return std::min(hi, std::max(lo, x)); }

// Shifts by one span at most, so the input must lie within one span of the range: 190 in -180 to
// 180 becomes -170. The two ends are left as they are.
float TarvikEyesCamera::wrap(float x, float lo, float hi) {
  if (x < lo) return x + (hi - lo);
  if (x > hi) return x - (hi - lo);
  return x;
}

// ---- Drags ----

void TarvikEyesCamera::startDrag(platform::Point point) {
  if (inputIgnored()) return;
  {
    std::lock_guard lock(easeMutex_);
    // Touching the view ends a running look-at ease without calling its completion; a
    // field-of-view ease carries on.
    easeLookAt_.reset();
    easeLookAtOnComplete_ = nullptr;
  }
  setDragPos(point);
}

void TarvikEyesCamera::drag(platform::Point point) {
  if (inputIgnored()) return;
  const auto from = dragPos();
  dragBy(static_cast<float>(from.x - point.x), static_cast<float>(from.y - point.y), point);
}

void TarvikEyesCamera::macDrag(platform::Point point) {
  if (inputIgnored()) return;
  const auto from = dragPos();
  // The vertical difference is taken the other way round from `drag`, for window coordinates whose
  // y grows upwards.
  dragBy(static_cast<float>(from.x - point.x), static_cast<float>(point.y - from.y), point);
}

void TarvikEyesCamera::dragBy(float dx, float dy, platform::Point point) {
  // A drag event that has not moved neither tells the delegate nor decays the spring.
  if (dx == 0 && dy == 0) return;
  perspectiveChange();
  updateTouchAngles({dx, dy});
  setDragPos(point);
}

void TarvikEyesCamera::updateTouchAngles(platform::Point delta) {
  auto s = spring();
  // Each step keeps a damped share of the last one, which smooths the motion. With damping 0.5 and
  // smoothness 1, two moves of 10 give 10 and then 15.
  s.x = static_cast<float>(damping_ * static_cast<float>(s.x) + smoothness_ * static_cast<float>(delta.x));
  s.y = static_cast<float>(damping_ * static_cast<float>(s.y) + smoothness_ * static_cast<float>(delta.y));
  setSpring(s);
  const auto window = macWindowSize();
  // Movement is measured against the shorter window side, so 800 by 600 gives 600; a 0 by 0 window
  // counts as 500.
  const float scale = (window.width == 0 && window.height == 0)
                          ? 500.0f
                          : static_cast<float>(std::min(window.width, window.height));
  // Zooming in slows the drag in proportion: the factor is -1 at 90° and -0.5 at 45°. At 90° and a
  // velocity of 25°, a spring of 300 over a scale of 600 turns the view by -12.5°.
  const float k = fov_ / -90.0f;
  const float a = velocity_ * (static_cast<float>(s.x) / scale) * k;
  const float b = velocity_ * (static_cast<float>(s.y) / scale) * k;
  // Stabilised mode keeps yaw and pitch as separate angles and rebuilds the matrix from them, so
  // drags add no roll. The pitch stops at ±90°, which keeps the view from tipping over the pole.
  if (stabilizedModeEnabled_) {
    touchYaw_ = touchYaw_ + a;
    touchPitch_ = clamp(touchPitch_ + b, -std::numbers::pi_v<float> / 2, std::numbers::pi_v<float> / 2);
    setTouchRotationMatrix(GLKMatrix4Multiply(GLKMatrix4MakeRotation(touchPitch_, 1, 0, 0),
                                              GLKMatrix4MakeRotation(touchYaw_, 0, 1, 0)));
    return;
  }
  // The inverse's columns are the camera's own axes in world space. The touch rotation is the
  // rightmost factor, so turning it about these axes turns the view about the screen's up and
  // right, whatever the roll.
  const Matrix inverse = modelViewInverseMatrix();
  const Vec3 up = normalisedColumn(inverse, 1);
  const Vec3 right = normalisedColumn(inverse, 0);
  setTouchRotationMatrix(rotateBy(rotateBy(touchRotationMatrix(), a, up), b, right));
}

void TarvikEyesCamera::rotate(double radians) {
  if (inputIgnored()) return;
  perspectiveChange();
  // Column 2 is the line of sight, so the turn is a pure roll and the view keeps its direction.
  const Vec3 axis = normalisedColumn(modelViewInverseMatrix(), 2);
  setTouchRotationMatrix(rotateBy(touchRotationMatrix(), static_cast<float>(radians), axis));
}

void TarvikEyesCamera::macRotateDrag(platform::Point point, std::optional<platform::Rect> windowFrame, unsigned state) {
  if (state == DragBegan) {
    // The side is fixed when the drag begins and kept until the next one. Vertical motion left of
    // the centre turns the opposite way from motion on the right, as on a wheel; without a window
    // frame nothing is reversed.
    upIsCounterClockwise_ = windowFrame && point.x < windowFrame->size.width / 2;
    setRotateDragPos(point);
  } else if (state == DragMoved) {
    if (inputIgnored()) return;
    double delta = point.y - rotateDragPos().y;
    if (upIsCounterClockwise_) delta = -delta;
    setRotateDragPos(point);
    perspectiveChange();
    // A move of 175 points is one radian, so 35 points roll the view by 0.2.
    rotate(delta / 175);
  }
}

// ---- Zoom ----

bool TarvikEyesCamera::applyGestureFov(float fov) {
  bool heldAtMax = false;
  // Only the floor limits narrowing during a gesture, so the value may pass below `fovMin_`;
  // `checkFovBounds` eases it back. The maximum is a hard stop, reported to the caller.
  if (fov < kGestureFovFloor) fov = kGestureFovFloor;
  if (fov > fovMax_) {
    fov = fovMax_;
    heldAtMax = true;
  }
  if (fov != fov_) fov_ = fov;
  return heldAtMax;
}

float TarvikEyesCamera::fovDividedBy(double divisor) const {
  // A scroll or drag far enough out to reach a zero or negative divisor means "widest", never a
  // flipped, narrow fov.
  if (!(divisor > 0)) return fovMax_;
  // Dividing makes larger factors narrower: from 60, a divisor of 1.25 gives 48.
  return static_cast<float>(fov_ / divisor);
}

void TarvikEyesCamera::startZoom() {
  if (inputIgnored()) return;
  // A running ease would overwrite the pinch on the next update, so it is cancelled first, without
  // its completion.
  easingFovCancel();
  zooming_ = true;
  // The whole pinch is reckoned from this starting value, not from the last step.
  fovRef_ = fov_.load();
  scalePrev_ = 0;
  scaleFactor_ = 1;
}

void TarvikEyesCamera::zoom(double magnification) {
  if (inputIgnored()) return;
  const auto s = static_cast<float>(magnification);
  if (s == scalePrev_) return;
  // The magnification is a running total since the pinch began, so only its change is added to the
  // factor.
  const float delta = s - scalePrev_;
  scalePrev_ = s;
  scaleFactor_ = scaleFactor_ + delta;
  perspectiveChange();
  // From 90, a magnification of 0.5 makes the factor 1.5 and the field of view 60. When the
  // maximum is hit the step is taken back, so overshoot does not build up and reversing the pinch
  // responds at once.
  if (applyGestureFov(fovRef_ / scaleFactor_)) scaleFactor_ = scaleFactor_ - delta;
}

void TarvikEyesCamera::stopZoom() {
  if (inputIgnored()) return;
  // This must be cleared before the check, which returns at once while a zoom is on.
  zooming_ = false;
  checkFovBounds();
}

void TarvikEyesCamera::scrollZoom(double deltaY, bool hasPreciseScrollingDeltas) {
  if (inputIgnored()) return;
  perspectiveChange();
  // Precise deltas get a quarter of the effect. A delta of 40 divides by 0.9 when precise and by
  // 0.6 otherwise, so 60 widens to about 66.7 or to 100 before the maximum is applied.
  const double k = hasPreciseScrollingDeltas ? -400 : -100;
  applyGestureFov(fovDividedBy(deltaY / k + 1));
}

void TarvikEyesCamera::macZoomDrag(platform::Point point, unsigned state) {
  if (state == DragBegan) {
    startZoom();
    setZoomDragPos(point);
  } else if (state == DragMoved) {
    if (inputIgnored()) return;
    const double y0 = zoomDragPos().y;
    setZoomDragPos(point);
    perspectiveChange();
    // Moving 35 points towards larger y divides by 1.2, taking 60 to 50. The old position is read
    // before the new one is stored, so each step counts only its own movement.
    applyGestureFov(fovDividedBy((point.y - y0) / 175 + 1));
  } else if (state == DragEnded) {
    stopZoom();
  }
}

void TarvikEyesCamera::checkFovBounds() {
  if (zooming_) return;
  // Only the lower bound is tested, since gestures already stop at the upper one.
  if (fov_ < fovMin_) {
    // The block may run after the camera is gone, and then it does nothing.
    std::weak_ptr<TarvikEyesCamera> weak = weak_from_this();
    onMain([weak] {
      if (const auto self = weak.lock())
        self->setFov(clamp(self->fov_, self->fovMin_, self->fovMax_), kSpringBackDuration, nullptr);
    });
  }
}

// ---- Easings ----

void TarvikEyesCamera::setFov(float fov, double duration, Completion completion) {
  std::lock_guard lock(easeMutex_);
  // A new ease starts from the present value, so replacing one midway causes no jump. The replaced
  // ease's completion is dropped, and the value changes only as `advanceEasings` runs.
  easeFovFrom_ = fov_;
  easeFovTo_ = fov;
  easeFovOnComplete_ = std::move(completion);
  easeFovStartDate_ = platform::Clock::current()->now();
  // The curve runs from 0 to 1 and `advanceEasings` scales it between the two stored ends.
  easeFov_.emplace(TarvikEyesEase::QuadraticInOut, 0.0f, static_cast<float>(duration), 0.0f, 1.0f);
}

void TarvikEyesCamera::moveTo(float yaw, float pitch, double duration, Completion completion) {
  if (duration != 0) {
    std::lock_guard lock(easeMutex_);
    const float current = yaw_;
    easeLookAtYawFrom_ = current;
    easeLookAtOnComplete_ = std::move(completion);
    constexpr float kPi = std::numbers::pi_v<float>;
    // Brings the target within half a turn of the present yaw so the short way round is taken:
    // from 170° to -170° the target becomes 190°, a turn of 20° and not 340°. It corrects by one
    // full turn at most.
    if (yaw < current - kPi)
      yaw += 2 * kPi;
    else if (yaw > current + kPi)
      yaw -= 2 * kPi;
    easeLookAtYawTo_ = yaw;
    easeLookAtPitchFrom_ = pitch_;
    easeLookAtPitchTo_ = pitch;
    easeLookAtStartDate_ = platform::Clock::current()->now();
    easeLookAt_.emplace(TarvikEyesEase::CubicInOut, 0.0f, static_cast<float>(duration), 0.0f, 1.0f);
    return;
  }
  yaw_ = clamp(yaw, yawMin_, yawMax_);
  pitch_ = clamp(pitch, pitchMin_, pitchMax_);
  updateMVMatrix();
}

void TarvikEyesCamera::easingFovCancel() {
  std::lock_guard lock(easeMutex_);
  easeFov_.reset();
  easeFovOnComplete_ = nullptr;
}

bool TarvikEyesCamera::hasFovEasing() const {
  std::lock_guard lock(easeMutex_);
  return easeFov_.has_value();
}

bool TarvikEyesCamera::hasLookAtEasing() const {
  std::lock_guard lock(easeMutex_);
  return easeLookAt_.has_value();
}

// ---- Resets ----

void TarvikEyesCamera::clearTouchState() {
  // The device rotation is cleared as well, so right after this the view rests on the initial
  // rotation alone. Clearing the spring stops leftover drag motion from leaking into the next
  // drag.
  setDeviceRotationMatrix(GLKMatrix4Identity);
  setTouchRotationMatrix(GLKMatrix4Identity);
  setSpring({});
  touchYaw_ = 0;
  touchPitch_ = 0;
  touchRoll_ = 0;
}

void TarvikEyesCamera::reorientCameraWithDuration(double, Completion completion) {
  setDeviceRotationMatrix(GLKMatrix4Identity);
  setTouchRotationMatrix(GLKMatrix4Identity);
  updateMVMatrix();
  // The rotations snap back at once; only the field of view eases, over half a second, and the
  // completion belongs to that ease.
  setFov(kNormalFov, 0.5, std::move(completion));
}

void TarvikEyesCamera::reset() {
  setInitialRotation(GLKMatrix4Identity);
  clearTouchState();
  zooming_ = false;
  fov_ = kNormalFov;
  updateMVMatrix();
  perspectiveChange();
}

void TarvikEyesCamera::resetHorizon() {
  const Vec3 n = normalisedColumn(modelViewInverseMatrix(), 2);
  // This is world up crossed with the line of sight. It has no vertical part, and using it as the
  // camera's right axis is what removes the roll.
  const Vec3 side{n.z, 0, -n.x};
  // Looking straight up or down leaves no horizontal direction to level by, so the present view is
  // kept in that case.
  if (side.x != 0 || side.z != 0) {
    const float length = std::sqrt(side.x * side.x + side.z * side.z);
    const Vec3 s{side.x / length, 0, side.z / length};
    // The line of sight crossed with the side gives an up axis at right angles to both, already of
    // unit length.
    const Vec3 u{n.y * s.z - n.z * s.y, n.z * s.x - n.x * s.z, n.x * s.y - n.y * s.x};
    Matrix m{};
    // The three axes go in as rows, because the matrix takes world directions to camera ones. A
    // line of sight of (0, 0, 1) gives a side of (1, 0, 0), an up of (0, 1, 0) and so the
    // identity.
    m.m[0] = s.x, m.m[4] = s.y, m.m[8] = s.z;
    m.m[1] = u.x, m.m[5] = u.y, m.m[9] = u.z;
    m.m[2] = n.x, m.m[6] = n.y, m.m[10] = n.z;
    m.m[15] = 1;
    setInitialRotation(m);
  } else {
    setInitialRotation(modelViewMatrix());
  }
  // The initial rotation now holds the whole direction, so leaving the touch or device rotation in
  // place would apply it twice.
  clearTouchState();
  zooming_ = false;
  updateMVMatrix();
  perspectiveChange();
}

// ---- Little planet ----

void TarvikEyesCamera::enableLittlePlanetAnimationWithDuration(double duration, Completion completion) {
  littlePlanetAnimation_ = true;
  littlePlanetDuration_ = duration;
  // The quarter turn about x acts first, then the half turn about y.
  const Matrix start = GLKMatrix4Multiply(GLKMatrix4MakeRotation(std::numbers::pi_v<float>, 0, 1, 0),
                                          GLKMatrix4MakeRotation(std::numbers::pi_v<float> / 2, 1, 0, 0));
  {
    std::lock_guard lock(littlePlanetMutex_);
    littlePlanetCompletionBlock_ = std::move(completion);
  }
  // Positions and progress are touched only on this queue. `sync` waits, so capturing locals by
  // reference is sound, but calling it from a block already on the queue would deadlock.
  littlePlanetQueue_->sync([&] { littlePlanetStartPosition_ = start; });
  littlePlanetStartSetup();
}

void TarvikEyesCamera::littlePlanetStartSetup() {
  littlePlanetQueue_->sync([&] {
    littlePlanetCurrentPosition_ = littlePlanetStartPosition_;
    currentPercentOfAnimation_ = 0;
  });
  littlePlanetStartFov_ = kLittlePlanetStartFov;
  fov_ = kLittlePlanetStartFov;
}

void TarvikEyesCamera::startLittlePlanetAnimation() {
  {
    std::lock_guard lock(littlePlanetMutex_);
    littlePlanetStart_ = platform::Clock::current()->now();
  }
  // Going back to the start position and zero progress makes a restart play from the beginning.
  littlePlanetStartSetup();
}

Matrix TarvikEyesCamera::littlePlanetAnimationProcessWithCurrentEndpoint(const Matrix& endpoint) {
  std::optional<platform::Clock::TimePoint> start;
  {
    std::lock_guard lock(littlePlanetMutex_);
    start = littlePlanetStart_;
  }
  // Until the clock is started the opening holds its current position and starting field of view.
  if (!start) {
    fov_ = littlePlanetStartFov_.load();
    Matrix current;
    littlePlanetQueue_->sync([&] { current = littlePlanetCurrentPosition_; });
    return current;
  }
  // A length of zero or less is over at once; the last step lands on the end point itself.
  const double duration = littlePlanetDuration_;
  const double t = duration > 0 ? secondsSince(*start) / duration : 1.0;
  const bool done = t >= 1;
  // Smoothstep, slow at both ends: a quarter of the time gives 0.156 of the way and half the time
  // gives 0.5.
  const double p = done ? 1.0 : 3 * t * t - 2 * t * t * t;
  Matrix result;
  littlePlanetQueue_->sync([&] {
    if (done) {
      littlePlanetCurrentPosition_ = endpoint;
    } else {
      // Moves by a share of what is left, not of the whole, so the end point may shift while the
      // animation runs. Going from 0.5 to 0.6 covers 0.1 of the remaining 0.5, a share of 0.2.
      const double q = (p - currentPercentOfAnimation_) / (1 - currentPercentOfAnimation_);
      littlePlanetCurrentPosition_ = slerp(littlePlanetCurrentPosition_, endpoint, q);
    }
    currentPercentOfAnimation_ = p;
    result = littlePlanetCurrentPosition_;
  });
  fov_ = static_cast<float>(littlePlanetStartFov_ + (kNormalFov - littlePlanetStartFov_) * p);
  if (done) {
    // From the next update on, the plain combined view is used.
    littlePlanetAnimation_ = false;
    Completion completion;
    {
      std::lock_guard lock(littlePlanetMutex_);
      completion = std::move(littlePlanetCompletionBlock_);
      littlePlanetCompletionBlock_ = nullptr;
    }
    // Called outside the lock, so it may set up another animation. Unlike the ease completions it
    // runs directly on the updating thread, before `updateMVMatrix` has stored this last view.
    if (completion) completion();
  }
  return result;
}

Matrix TarvikEyesCamera::littlePlanetAnimationProcessWithCurrentEndpointOld(const Matrix& endpoint) {
  std::optional<platform::Clock::TimePoint> start;
  {
    std::lock_guard lock(littlePlanetMutex_);
    start = littlePlanetStart_;
  }
  const Matrix startPosition = littlePlanetStartPosition();
  if (!start) {
    fov_ = littlePlanetStartFov_.load();
    return littlePlanetCurrentPosition();
  }
  const double duration = littlePlanetDuration_;
  const double t = duration > 0 ? secondsSince(*start) / duration : 1.0;
  const double p = t >= 1 ? 1.0 : 3 * t * t - 2 * t * t * t;
  fov_ = static_cast<float>(littlePlanetStartFov_ + (kNormalFov - littlePlanetStartFov_) * p);
  // Works in two legs, first towards the identity and then on to the end point. The second begins
  // at the 0.7 point of the first, so there is no jump, and 0.85 is halfway along it. Neither the
  // stored position nor the completion is touched here.
  if (p < 0.7) return slerp(startPosition, GLKMatrix4Identity, p);
  return slerp(slerp(startPosition, GLKMatrix4Identity, 0.7), endpoint, (p - 0.7) / 0.3);
}

double TarvikEyesCamera::currentPercentOfAnimation() const {
  double value = 0;
  littlePlanetQueue_->sync([&] { value = currentPercentOfAnimation_; });
  return value;
}

Matrix TarvikEyesCamera::littlePlanetStartPosition() const {
  Matrix value;
  littlePlanetQueue_->sync([&] { value = littlePlanetStartPosition_; });
  return value;
}

Matrix TarvikEyesCamera::littlePlanetCurrentPosition() const {
  Matrix value;
  littlePlanetQueue_->sync([&] { value = littlePlanetCurrentPosition_; });
  return value;
}

// ---- Modes ----

void TarvikEyesCamera::setStabilizedMode(bool enabled) {
  stabilizedModeEnabled_ = enabled;
  // Stabilised drags rebuild the matrix from the two angles, so angles and matrix must start
  // together from zero. Switching the mode off keeps the touch rotation, and the view stays where
  // it was.
  if (enabled) {
    touchYaw_ = 0;
    touchPitch_ = 0;
    setTouchRotationMatrix(GLKMatrix4Identity);
  }
}

void TarvikEyesCamera::enableOrientationTouchMode(bool enabled) {
  orientationChangeTouchModeEnabled_ = enabled;
  if (enabled) {
    touchYaw_ = 0;
    touchPitch_ = 0;
    setTouchRotationMatrix(GLKMatrix4Identity);
  }
}

void TarvikEyesCamera::setKeyframeModeEnabled(bool enabled) {
  keyframeMode_ = enabled;
  if (enabled) {
    // With motion paused and the device rotation cleared, the view rests on the keyframe rotation
    // and touches alone.
    pauseMotion();
    setDeviceRotationMatrix(GLKMatrix4Identity);
  } else {
    resumeMotion();
  }
}

void TarvikEyesCamera::updateStateWithKeyframeRotation(const Matrix& rotation) {
  if (!keyframeMode_) return;
  // The keyframe rotation runs the opposite way to the view's, so its transpose is stored.
  // Clearing the touch state afterwards discards drags made since the last keyframe.
  setInitialRotation(transpose(rotation));
  clearTouchState();
  updateMVMatrix();
}

void TarvikEyesCamera::pauseMotion() {
  if (motionManager_) motionManager_->pause();
}

void TarvikEyesCamera::resumeMotion() {
  if (motionManager_) motionManager_->resume();
}

void TarvikEyesCamera::perspectiveChange() {
  if (const auto d = delegate_.lock()) d->userMadePerspectiveChange();
}

// ---- Whole-value fields ----

#define TARVIK_LOCKED_FIELD(Type, getter, setter, field)        \
  Type TarvikEyesCamera::getter() const {                       \
    std::lock_guard lock(valueMutex_);                          \
    return field;                                               \
  }                                                             \
  void TarvikEyesCamera::setter(const Type& value) {            \
    std::lock_guard lock(valueMutex_);                          \
    field = value;                                              \
  }

using Point = platform::Point;
using Size = platform::Size;
// Each line makes a getter and setter that copy the whole value under `valueMutex_`, so no reader
// sees a half-written matrix. The lock covers one get or one set; reading, changing and storing a
// value is not a single step.
TARVIK_LOCKED_FIELD(Point, dragPos, setDragPos, dragPos_)
TARVIK_LOCKED_FIELD(Point, spring, setSpring, spring_)
TARVIK_LOCKED_FIELD(Size, macWindowSize, setMacWindowSize, macWindowSize_)
TARVIK_LOCKED_FIELD(Point, zoomDragPos, setZoomDragPos, zoomDragPos_)
TARVIK_LOCKED_FIELD(Point, rotateDragPos, setRotateDragPos, rotateDragPos_)
TARVIK_LOCKED_FIELD(Matrix, modelViewMatrix, setModelViewMatrix, modelViewMatrix_)
TARVIK_LOCKED_FIELD(Matrix, modelViewInverseMatrix, setModelViewInverseMatrix, modelViewInverseMatrix_)
TARVIK_LOCKED_FIELD(Matrix, initialRotation, setInitialRotation, initialRotation_)
TARVIK_LOCKED_FIELD(Matrix, deviceRotationMatrix, setDeviceRotationMatrix, deviceRotationMatrix_)
TARVIK_LOCKED_FIELD(Matrix, touchRotationMatrix, setTouchRotationMatrix, touchRotationMatrix_)
#undef TARVIK_LOCKED_FIELD
