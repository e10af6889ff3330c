#pragma once
// The picture of a capture preview layer: while the layer's session runs, the video4linux device
// of its input is read (V4L2FrameReader) and its newest picture drawn, filling the view and
// mirrored as the layer's connection says. Instead of a picture it shows, as plain text, why
// there is none: no device in the session, or the device could not be read. Main thread only;
// pictures arrive from the reader's thread through the main queue, at most one waiting.

#include <QImage>
#include <QLabel>

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/ui/CaptureVideoPreviewLayer.h"
#include "platform/ui/qt/V4L2FrameReader.h"

namespace platform {

class QtVideoView final : public QLabel {
 public:
  // `format`: the FFmpeg input the device is read with (tests name another).
  explicit QtVideoView(std::shared_ptr<CaptureVideoPreviewLayer> layer, QWidget* parent = nullptr,
                       std::string format = "video4linux2");
  ~QtVideoView() override;

  const std::shared_ptr<CaptureVideoPreviewLayer>& layer() const { return layer_; }
  // Starts or stops reading as the session runs or not, and redraws.
  void sync();
  bool hasPicture() const { return !picture_.isNull(); }
  const QImage& picture() const { return picture_; }
  // The text shown while there is no picture.
  QString message() const { return text(); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Inbox {
    std::mutex mutex;
    std::optional<V4L2FrameReader::Frame> frame;
    std::optional<std::string> error;
    bool posted = false;
  };

  void take();
  void draw();
  void showMessage(const std::string& message);

  std::shared_ptr<CaptureVideoPreviewLayer> layer_;
  std::string format_;
  std::string devicePath_;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  std::unique_ptr<V4L2FrameReader> reader_;
  QImage picture_;
};

}  // namespace platform
