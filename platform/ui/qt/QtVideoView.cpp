/*
 * Carries pictures from a reader's thread to a label on the main thread. sync() decides from the
 * session whether a V4L2FrameReader runs; its callbacks leave a frame or an error in the
 * mutex-guarded inbox and post take(), which empties it and hands the picture to draw(). draw()
 * starts from the unscaled picture_, so sync() and a resize can redraw without a new frame. The
 * callbacks hold the inbox weakly, and destroying the reader ends its thread.
 */
#include "platform/ui/qt/QtVideoView.h"

#include <QPointer>
#include <QResizeEvent>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

QtVideoView::QtVideoView(std::shared_ptr<CaptureVideoPreviewLayer> layer, QWidget* parent, std::string format)
    : QLabel(parent), layer_(std::move(layer)), format_(std::move(format)) {
  setObjectName(QStringLiteral("videoPreview"));
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  setMinimumSize(160, 90);
  // Ignored keeps the size of each pixmap set, which QLabel gives as its size hint, from steering
  // the layout.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  sync();
}

QtVideoView::~QtVideoView() { reader_.reset(); }  // before the inbox and the image go

void QtVideoView::sync() {
  const auto& session = layer_ ? layer_->session() : nullptr;
  const bool running = session && session->isRunning();
  std::shared_ptr<CaptureDevice> device;
  if (session && !session->inputs().empty()) device = session->inputs().front()->device();
  if (!running || !device) {
    reader_.reset();
    devicePath_.clear();
    picture_ = QImage();
    if (!device) {
      showMessage("No video device: the webcam daemon offers no virtual camera now.");
    } else {
      showMessage("The preview is stopped.");
    }
    return;
  }
  const std::string path = device->info().path;
  if (path.empty()) {
    showMessage("The virtual camera \"" + device->localizedName() + "\" has no device node to read.");
    return;
  }
  // Same device with its reader in place: it is not reopened. With no picture yet draw() returns
  // at once, so the waiting or error text stays.
  if (reader_ && devicePath_ == path) {
    draw();
    return;
  }
  devicePath_ = path;
  picture_ = QImage();
  showMessage("Waiting for the picture of \"" + device->localizedName() + "\"...");
  QPointer<QtVideoView> self(this);
  std::weak_ptr<Inbox> weakInbox = inbox_;
  // Both callbacks keep only the newest picture and post at most one turn to the main queue.
  auto post = [self, weakInbox] {
    auto inbox = weakInbox.lock();
    if (!inbox || inbox->posted) return;
    inbox->posted = true;
    DispatchQueue::main()->async([self] {
      if (self) self->take();
    });
  };
  // The old reader's thread is joined before the new one starts; the assignment alone would build
  // the new reader while the old one still ran.
  reader_.reset();
  reader_ = std::make_unique<V4L2FrameReader>(
      path,
      [weakInbox, post](V4L2FrameReader::Frame frame) {
        auto inbox = weakInbox.lock();
        if (!inbox) return;
        std::lock_guard lock(inbox->mutex);
        inbox->frame = std::move(frame);
        post();
      },
      [weakInbox, post](std::string error) {
        auto inbox = weakInbox.lock();
        if (!inbox) return;
        std::lock_guard lock(inbox->mutex);
        inbox->error = std::move(error);
        post();
      },
      format_);
}

void QtVideoView::take() {
  std::optional<V4L2FrameReader::Frame> frame;
  std::optional<std::string> error;
  {
    std::lock_guard lock(inbox_->mutex);
    inbox_->posted = false;
    frame = std::move(inbox_->frame);
    error = std::move(inbox_->error);
    // A moved-from optional still holds a value, so without the resets the next turn would take an
    // emptied frame or error for a new one.
    inbox_->frame.reset();
    inbox_->error.reset();
  }
  if (!reader_) return;  // stopped since
  if (error) {
    picture_ = QImage();
    showMessage("No picture from the virtual camera: " + *error);
    return;
  }
  if (!frame) return;
  QImage image(reinterpret_cast<const uchar*>(frame->pixels.data()), frame->width, frame->height, frame->width * 4,
               QImage::Format_RGB32);
  picture_ = image.copy();  // detached from the frame's pixels
  draw();
}

void QtVideoView::draw() {
  if (picture_.isNull()) return;
  auto* connection = layer_ ? layer_->connection() : nullptr;
  const bool mirrored = connection && connection->isVideoMirrored();
  QImage shown = mirrored ? picture_.mirrored(true, false) : picture_;
  // Aspect fill: the picture covers the view, and what runs over is cut off evenly.
  const QSize area = size().isEmpty() ? shown.size() : size();
  // A 640x480 picture in a 320x180 view is scaled to 320x240, so x is 0, y is 30, and 30 rows go
  // at the top and at the bottom.
  QImage scaled = shown.scaled(area, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  const int x = (scaled.width() - area.width()) / 2;
  const int y = (scaled.height() - area.height()) / 2;
  setPixmap(QPixmap::fromImage(scaled.copy(x, y, area.width(), area.height())));
}

void QtVideoView::showMessage(const std::string& message) {
  // Each setter drops the label's other content, so the text has to come second.
  setPixmap(QPixmap());
  setText(QString::fromStdString(message));
}

void QtVideoView::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  draw();
}

}  // namespace platform
