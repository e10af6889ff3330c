#pragma once
// The BLE request task of the date-and-time command: once its operation starts, it waits
// `requestDelay` seconds on the main queue (on the process clock), then runs as a plain request
// task: writes the request and waits for the answer under the response time-out. Cancelled during
// the wait, it reports SDK error 6 like any request task and writes nothing.
//
// Threading as ZVBLECameraRequestAsyncTask: the work runs on the main queue.

#include <memory>
#include <vector>

#include "ZelvoSDK/classes/Camera/BLE/Operations/ZVBLECameraRequestAsyncTask.h"

class ZVBLESetDateAndTimeRequestAsyncTask final : public ZVBLECameraRequestAsyncTask {
 public:
  static std::shared_ptr<ZVBLESetDateAndTimeRequestAsyncTask> create(
      ZVBLECameraRequestPtr request, std::vector<ZVBLEResponseReceiverPtr> responseReceivers);

  double requestDelay() const { return requestDelay_; }
  // Set before running.
  void setRequestDelay(double seconds) { requestDelay_ = seconds; }

 protected:
  void run(ZVAsyncTaskCompletion completion) override;

 private:
  using ZVBLECameraRequestAsyncTask::ZVBLECameraRequestAsyncTask;

  double requestDelay_ = 0;
};
