#include "app/poster.h"

#include <QMetaObject>
#include <QObject>

namespace vireska {

std::shared_ptr<Poster> Poster::create(QObject* window) {
    return std::shared_ptr<Poster>(new Poster(window));
}

bool Poster::post(std::function<void()> call) {
    std::lock_guard lock(mutex_);
    if (!exists_ || window_.isNull()) return false;
    // The queued event carries everything the worker wrote before posting (the event queue's
    // lock orders memory); the check at delivery drops calls queued before the window went.
    QMetaObject::invokeMethod(
        window_.data(),
        [self = shared_from_this(), call = std::move(call)] {
            if (self->window_exists()) call();
        },
        Qt::QueuedConnection);
    return true;
}

void Poster::window_gone() {
    std::lock_guard lock(mutex_);
    exists_ = false;
}

bool Poster::window_exists() const {
    std::lock_guard lock(mutex_);
    return exists_;
}

}  // namespace vireska
