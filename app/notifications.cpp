#include "app/notifications.h"

#include <utility>

namespace FXR {
namespace Notifications {

// The one hub, built during start-up before main and destroyed at exit.
namespace {
const bool kHubBuilt = (Hub::instance(), true);
}

Hub& Hub::instance() {
    static Hub hub;
    return hub;
}

Hub::~Hub() { signal_.disconnect_all_slots(); }

boost::signals2::connection Hub::subscribe(const Slot& slot) { return signal_.connect(slot); }

void Hub::publish(NotificationPtr notification) { signal_(std::move(notification)); }

}  // namespace Notifications
}  // namespace FXR
