#include "platform/ui/qt/QtMainLoop.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <mutex>

#include "platform/dispatch/DispatchQueue.h"

namespace platform {

namespace {

const QEvent::Type kRunMainQueueEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

}  // namespace

// What the arrival handler, called on any thread, shares with the loop: the receiver, cleared
// under the mutex before it goes, and whether a wake-up is already on its way.
struct QtMainLoop::Shared {
  class Receiver final : public QObject {
   public:
    explicit Receiver(Shared& shared) : shared_(shared) {}
    bool event(QEvent* event) override {
      if (event->type() != kRunMainQueueEvent) return QObject::event(event);
      // Cleared first: a block arriving while the batch runs posts the next wake-up.
      shared_.posted = false;
      DispatchQueue::runMainQueued();
      return true;
    }

   private:
    Shared& shared_;
  };

  void wake() {
    if (posted.exchange(true)) return;
    std::lock_guard lock(mutex);
    if (receiver) QCoreApplication::postEvent(receiver, new QEvent(kRunMainQueueEvent));
  }

  std::mutex mutex;
  Receiver* receiver = nullptr;
  std::atomic<bool> posted{false};
};

QtMainLoop::QtMainLoop() : shared_(std::make_shared<Shared>()) {
  shared_->receiver = new Shared::Receiver(*shared_);
  std::weak_ptr<Shared> weak = shared_;
  DispatchQueue::setMainArrivalHandler([weak] {
    if (auto shared = weak.lock()) shared->wake();
  });
  shared_->wake();  // blocks queued before the loop existed
}

QtMainLoop::~QtMainLoop() {
  DispatchQueue::setMainArrivalHandler(nullptr);
  Shared::Receiver* receiver = nullptr;
  {
    std::lock_guard lock(shared_->mutex);
    receiver = shared_->receiver;
    shared_->receiver = nullptr;
  }
  delete receiver;  // its posted events go with it
}

void QtMainLoop::run() {
  shared_->wake();
  QCoreApplication::exec();
}

void QtMainLoop::stop() { QCoreApplication::exit(0); }

}  // namespace platform
