/*
 * Mirrors a model window in Qt widgets. The constructor has buildControls() make one widget for
 * each control, once, and the pairs are kept in controls_; sync() then copies the model's state
 * into them and can be called again after a change. Clicks and closing go the other way, from Qt
 * to the model. The window is held weakly, and sync() hides the widget when it is gone, but the
 * controls are held strongly. The widgets themselves belong to Qt's parent tree.
 */
#include "platform/ui/qt/QtWindowWidget.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <map>

#include "platform/ui/Button.h"
#include "platform/ui/CaptureVideoPreviewLayer.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "platform/ui/qt/QtCollectionGrid.h"
#include "platform/ui/qt/QtStatusMenu.h"
#include "platform/ui/qt/QtVideoView.h"

namespace platform {

namespace {

// A size limit of the model as Qt takes it; zero is no limit.
int side(double points, int none) { return points > 0 ? static_cast<int>(points) : none; }

QString buttonText(const std::string& title) { return QtStatusMenu::entryText(title, 0); }

}  // namespace

// The window must not be null, as its identifier is read at once.
QtWindowWidget::QtWindowWidget(std::shared_ptr<Window> window, std::string videoFormat)
    : QWidget(nullptr), window_(window), videoFormat_(std::move(videoFormat)) {
  setObjectName(QString::fromStdString(window->identifier()));
  setAttribute(Qt::WA_QuitOnClose, false);  // the program lives in the status area
  layout_ = new QVBoxLayout(this);
  buildControls();
  sync();
}

QtWindowWidget::~QtWindowWidget() = default;

void QtWindowWidget::buildControls() {
  auto window = window_.lock();
  const auto& content = window ? window->contentViewController() : nullptr;
  if (!content) return;
  // A titled radio group is drawn as a group box holding its radios.
  std::map<const RadioGroup*, QVBoxLayout*> groupBoxes;
  for (const auto& control : content->controls()) {
    QWidget* widget = nullptr;
    QVBoxLayout* into = layout_;
    Qt::Alignment alignment;
    if (auto button = std::dynamic_pointer_cast<Button>(control)) {
      QAbstractButton* qbutton = nullptr;
      switch (button->buttonType()) {
        case ButtonType::Push:
          qbutton = new QPushButton(this);
          alignment = Qt::AlignRight;  // at its own width, where a dialog's buttons are
          break;
        case ButtonType::Radio: {
          auto* radio = new QRadioButton(this);
          radio->setAutoExclusive(false);  // the model's radio group decides
          qbutton = radio;
          if (const auto& group = button->radioGroup(); group && !group->title.empty()) {
            // A new map entry is null, so the first radio of a group makes the box, at its own
            // place in the window and named after it; later radios of that group join it, even
            // when other controls stand between.
            auto& box = groupBoxes[group.get()];
            if (!box) {
              auto* frame = new QGroupBox(QString::fromStdString(group->title), this);
              frame->setObjectName(QString::fromStdString(control->identifier()) + QStringLiteral("Group"));
              box = new QVBoxLayout(frame);
              layout_->addWidget(frame);
            }
            into = box;
          }
          break;
        }
        case ButtonType::Switch:
          qbutton = new QCheckBox(this);
          break;
      }
      std::weak_ptr<Button> weak = button;
      connect(qbutton, &QAbstractButton::clicked, this, [this, weak, qbutton] {
        if (auto b = weak.lock()) {
          b->performClick();
          // Clicking a checked radio makes Qt uncheck it; if the model still has it On, this
          // checks it again. Only the clicked button is set here, the others in sync().
          syncControl(b, qbutton);  // Qt toggled the check mark; the model says what it is
        }
      });
      widget = qbutton;
    } else if (auto grid = std::dynamic_pointer_cast<CollectionView>(control)) {
      widget = new QtCollectionGrid(grid, this);
    } else {
      // Text fields, images, web views and any other kind become a QLabel. syncControl() casts
      // without a check by this same split, so a new kind of widget has to be added in both.
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);  // camera values and media names are never markup
      label->setWordWrap(true);
      label->setTextInteractionFlags(Qt::TextSelectableByMouse);
      widget = label;
    }
    widget->setObjectName(QString::fromStdString(control->identifier()));
    // Of the controls only the grid has a stretch factor; it shares spare height with the preview,
    // which also has 1.
    into->addWidget(widget, std::dynamic_pointer_cast<CollectionView>(control) ? 1 : 0, alignment);
    controls_.emplace_back(control, widget);
  }
}

void QtWindowWidget::syncControl(const std::shared_ptr<Control>& control, QWidget* widget) {
  widget->setVisible(!control->isHidden());
  widget->setEnabled(control->isEnabled());
  if (auto button = std::dynamic_pointer_cast<Button>(control)) {
    auto* qbutton = static_cast<QAbstractButton*>(widget);
    qbutton->setText(buttonText(button->title()));
    if (button->buttonType() != ButtonType::Push) {
      // setChecked() does nothing on a button that is not checkable. It emits toggled() and not
      // clicked(), so it does not come back as a performClick().
      qbutton->setCheckable(true);
      qbutton->setChecked(button->state() == ControlState::On);
    }
  } else if (auto grid = std::dynamic_pointer_cast<CollectionView>(control)) {
    static_cast<QtCollectionGrid*>(widget)->sync();
  } else if (auto field = std::dynamic_pointer_cast<TextField>(control)) {
    static_cast<QLabel*>(widget)->setText(QString::fromStdString(field->stringValue()));
  } else if (auto image = std::dynamic_pointer_cast<ImageView>(control)) {
    auto* label = static_cast<QLabel*>(widget);
    if (image->image() && image->image()->path) {
      label->setPixmap(QPixmap(QString::fromStdString(image->image()->path->string())));
    } else {
      label->setPixmap(QPixmap());
    }
  } else if (auto web = std::dynamic_pointer_cast<WebView>(control)) {
    // The address went to the desktop's player when it was loaded, or could not: the window says which.
    std::string text;
    if (web->url()) {
      text = web->isOpened() ? "Opened with the desktop's player:\n" + *web->url()
                             : "Could not open this: " + std::string(WebView::kNotOpenedReason) + ".\n" + *web->url();
    }
    static_cast<QLabel*>(widget)->setText(QString::fromStdString(text));
  } else {
    static_cast<QLabel*>(widget)->setText(QString::fromStdString(control->describe()));
  }
}

void QtWindowWidget::sync() {
  auto window = window_.lock();
  if (!window) {
    hide();
    return;
  }
  // Tells closeEvent() that a close arriving now does not come from the user.
  syncing_ = true;
  setWindowTitle(QString::fromStdString(window->title()));
  const Size min = window->contentMinSize();
  const Size max = window->contentMaxSize();
  // A limit of 300.7 becomes 300; a limit of 0 becomes 0 for the minimum and Qt's largest size for
  // the maximum.
  setMinimumSize(side(min.width, 0), side(min.height, 0));
  setMaximumSize(side(max.width, QWIDGETSIZE_MAX), side(max.height, QWIDGETSIZE_MAX));
  const bool floating = window->level() >= kFloatingWindowLevel;
  // Set only on a change, or each sync() would hide the window and show it again.
  if (static_cast<bool>(windowFlags() & Qt::WindowStaysOnTopHint) != floating) {
    setWindowFlag(Qt::WindowStaysOnTopHint, floating);  // hides the widget; shown again below
  }

  // The preview's picture comes once the content's view is backed by a capture layer.
  const auto& content = window->contentViewController();
  // view() is called only for a loaded view; until then, or with another kind of layer, the result
  // is null and there is no preview.
  auto layer = content && content->isViewLoaded() ? std::dynamic_pointer_cast<CaptureVideoPreviewLayer>(content->view().layer())
                                                  : nullptr;
  if (video_ && video_->layer() != layer) {
    // Deleting the child also takes it out of the layout and stops its reader, before a view for
    // the next layer opens a device.
    delete video_;
    video_ = nullptr;
  }
  if (layer && !video_) {
    video_ = new QtVideoView(layer, this, videoFormat_);
    layout_->insertWidget(0, video_, 1);
  }
  if (video_) video_->sync();
  for (const auto& [control, widget] : controls_) syncControl(control, widget);

  if (window->isVisible()) {
    if (!isVisible()) show();
    const bool key = window->isKeyWindow();
    // Raised only when it turns key, so a repeated sync() does not pull it forward again. wasKey_
    // is cleared on hiding, so showing it as key raises it anew.
    if (key && !wasKey_) {
      raise();
      activateWindow();
    }
    wasKey_ = key;
  } else {
    wasKey_ = false;
    if (isVisible()) hide();
  }
  syncing_ = false;
}

void QtWindowWidget::closeEvent(QCloseEvent* event) {
  // The user closed it: the model's window closes, and with it the content hears it.
  if (auto window = window_.lock(); window && window->isVisible() && !syncing_) window->close();
  // Accepting only hides the widget, as WA_DeleteOnClose is not set, so a later sync() can show it
  // again.
  event->accept();
}

}  // namespace platform
