// The notifications hub: a process-wide publish-and-subscribe point through which parts of
// the GUI program that do not know each other exchange application events.
//
// A publisher hands the hub a shared notification; every subscriber receives the same object
// and decides by its dynamic type (a dynamic_pointer_cast to the class it handles) whether
// it concerns it, ignoring every other kind. The program has one kind, PreferencesChanged,
// published by the preferences dialog after "OK"; the browser panels re-read their home
// folders on it.
//
// The one hub is built during start-up, before program_main runs, and destroyed at exit; its
// destruction drops every connection still held. It owns no subscriber and no notification.
//
// Threads: the signal guards its slot list with its own mutex, so subscribing and publishing
// may happen on any thread; the slots run synchronously on the publisher's thread. The
// program subscribes and publishes on the GUI thread only.
#pragma once

#include <boost/signals2/signal.hpp>

#include <memory>

namespace FXR {
namespace Notifications {

// The base of all notifications; its type alone is the message.
class Notification {
public:
    virtual ~Notification() = default;
};

using NotificationPtr = std::shared_ptr<Notification>;

class Hub {
public:
    using Signal = boost::signals2::signal<void(NotificationPtr)>;
    using Slot = Signal::slot_type;

    // The one hub: the same object on every call and every thread; never creates anything.
    static Hub& instance();

    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;
    virtual ~Hub();

    // Connects the slot at the end of the slot list. A slot made with boost::bind of a member
    // function on a Gui::Object (a trackable object), for example
    // boost::bind(&Panel::onNotification, this, boost::placeholders::_1), is disconnected
    // automatically when that object is destroyed; such subscribers may drop the connection.
    // Any other slot stays connected until its connection is disconnected.
    boost::signals2::connection subscribe(const Slot& slot);

    // Calls every connected slot with the notification, in connection order, on the calling
    // thread; returns when the last slot has returned.
    void publish(NotificationPtr notification);

private:
    Hub() = default;

    Signal signal_;
};

}  // namespace Notifications

// The user confirmed new preferences (the browsers' home folders may have changed).
class PreferencesChanged : public Notifications::Notification {};

}  // namespace FXR
