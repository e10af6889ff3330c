#pragma once
// What the command gate reads of a camera: its last known status and settings, as the camera
// object answers them. The camera implements it; ZVCommandBouncer holds it weakly. Every reading
// may be called from any thread and answers at once from the camera's own store, without
// blocking on the caller's queue.

#include <cstdint>

#include "ZelvoSDK/classes/Models/Values/ZVCameraStatusKeys.h"

class ZVCameraState {
 public:
  virtual ~ZVCameraState() = default;

  // kZVCameraCustomStatus_PoweredOn; false when absent.
  virtual bool isOn() const = 0;
  // A legacy camera sits in its Wi-Fi accessory (the legacy status field "mv_c_attached"); true
  // when absent, as for every camera that does not report it.
  virtual bool isCameraAttachedToMorvek() const = 0;
  // kZVCameraStatus_SystemEncodingActive; false when absent.
  virtual bool isRecording() const = 0;
  // kZVCameraStatus_SystemBusy; false when absent.
  virtual bool isBusy() const = 0;
  // kZVCameraStatus_SystemReady; true when absent.
  virtual bool isSystemReady() const = 0;
  // kZVCameraStatus_StreamSupported; false when absent.
  virtual bool isStreamingSupported() const = 0;
  // kZVCameraStatus_VideoZoomWhileEncoding; false when absent.
  virtual bool isDigitalZoomWhileEncodingSupported() const = 0;
  // kZVCameraStatus_SystemDigitalZoomActive; false when absent.
  virtual bool isDigitalZoomActive() const = 0;
  // The current option of the lens-mode setting: 0 single lens, 1 any other option, -1 when the
  // setting has no current option.
  virtual int64_t lensMode() const = 0;
  // kZVCameraStatus_StorageSdStatus: 0 ready; -1 when absent.
  virtual int64_t storageCardStatus() const = 0;
  // The SDK's live-stream state as stored under kZVCameraCustomStatus_LiveStreamStatus (already
  // mapped from the camera's own numbering): 0 none or unknown, 1 idle, 2 configuring, 3 ready,
  // 4 streaming, 5 ended, 6 reconnecting; 0 when absent.
  virtual uint64_t liveStreamStatus() const = 0;
  // kZVCameraCustomStatus_LiveStreamEncodingEnabled (the live stream also records); false when
  // absent.
  virtual bool isLiveStreamWithEncodeEnabled() const = 0;
  // The type of the current mode (1 video, 2 video time lapse, … 18 slow-motion video) and of its
  // mode group (1 video, 2 photo, 3 multi-shot, 4 setup, 5 playback); 0 without a current mode.
  virtual int64_t modeType() const = 0;
  virtual int64_t modeGroupType() const = 0;
};
