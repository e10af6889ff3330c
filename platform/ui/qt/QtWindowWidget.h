#pragma once
// A window of the model drawn as a top-level widget: its title, content size limits and level
// (a floating window stays on top), and its content controller's controls one under the other,
// in their order, each as the widget of its kind: push, radio and check buttons, labels (plain
// text only), images, the thumbnail grid, a web view's address; a capture preview layer on the
// content's view shows its picture above them. Clicks act on the model; the user closing the
// window closes the model's window. Main thread only.

#include <QWidget>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/Window.h"

class QVBoxLayout;

namespace platform {

class QtVideoView;

class QtWindowWidget final : public QWidget {
 public:
  // `videoFormat`: the FFmpeg input a preview layer's device is read with.
  explicit QtWindowWidget(std::shared_ptr<Window> window, std::string videoFormat = "video4linux2");
  ~QtWindowWidget() override;

  std::shared_ptr<Window> window() const { return window_.lock(); }
  // Brings the widget in step with the model, showing or hiding it.
  void sync();
  QtVideoView* videoView() const { return video_; }

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void syncControl(const std::shared_ptr<Control>& control, QWidget* widget);

  std::weak_ptr<Window> window_;
  QVBoxLayout* layout_ = nullptr;
  std::vector<std::pair<std::shared_ptr<Control>, QWidget*>> controls_;
  std::string videoFormat_;
  QtVideoView* video_ = nullptr;
  bool wasKey_ = false;
  bool syncing_ = false;
};

}  // namespace platform
