// The notifications hub without a display: delivery order and the shared object, subscribers
// that are destroyed toolkit objects, notifications of another kind, publishing from another
// thread, and the one hub per process.
#include "app/notifications.h"
#include "gui/core/object.h"

#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>

#include <thread>
#include <vector>

namespace {

using FXR::PreferencesChanged;
using FXR::Notifications::Hub;
using FXR::Notifications::Notification;
using FXR::Notifications::NotificationPtr;

// Disconnects what a test subscribed, so that the process-wide hub is empty for the next one.
class HubTest : public ::testing::Test {
protected:
    // Disconnects every slot added through subscribe, so no later test publishes into a lambda
    // whose captured locals are gone; objects that subscribe themselves are not in this list.
    void TearDown() override {
        for (auto& link : links_) link.disconnect();
    }
    template <typename Slot>
    void subscribe(Slot slot) {
        links_.push_back(Hub::instance().subscribe(slot));
    }

private:
    std::vector<boost::signals2::connection> links_;
};

// A toolkit object that counts the PreferencesChanged it receives and ignores other kinds,
// as the browser panels do.
class CountingObject : public Gui::Object {
public:
    explicit CountingObject(Gui::Object* parent) : Gui::Object(parent) {
        // The returned connection is dropped, so TearDown never disconnects this slot;
        // ADestroyedObjectIsNoLongerCalledAndOthersStill relies on the hub itself no longer
        // calling an object once it is destroyed.
        Hub::instance().subscribe(boost::bind(&CountingObject::onNotification, this, boost::placeholders::_1));
    }
    void onNotification(NotificationPtr notification) {
        ++received;
        // The cast yields null for any other kind of notification, so received counts every
        // delivery while preferencesChanged counts only PreferencesChanged ones.
        if (std::dynamic_pointer_cast<PreferencesChanged>(notification)) ++preferencesChanged;
    }
    int received = 0;
    int preferencesChanged = 0;
};

TEST_F(HubTest, IsOneObjectOnEveryThread) {
    Hub* here = &Hub::instance();
    Hub* there = nullptr;
    // Joining before the comparison makes the thread's write to there visible here; equal
    // addresses show the instance is shared across threads rather than one per thread.
    std::thread([&] { there = &Hub::instance(); }).join();
    EXPECT_EQ(here, there);
    EXPECT_EQ(here, &Hub::instance());
}

TEST_F(HubTest, PublishingWithoutSubscribersDoesNothing) {
    auto notification = std::make_shared<PreferencesChanged>();
    Hub::instance().publish(notification);
    // A count of one after publish returns shows that nothing kept a copy of the shared pointer.
    EXPECT_EQ(notification.use_count(), 1);
}

TEST_F(HubTest, SlotsRunInConnectionOrderWithTheSameObject) {
    std::vector<std::pair<int, Notification*>> calls;
    // Each slot records its index and the raw pointer it got; expecting the pairs 0, 1, 2, all
    // with notification.get(), checks both the call order and that every slot sees the one object
    // rather than a copy.
    for (int i = 0; i < 3; ++i)
        subscribe([&calls, i](NotificationPtr n) { calls.emplace_back(i, n.get()); });
    auto notification = std::make_shared<PreferencesChanged>();
    Hub::instance().publish(notification);
    const std::vector<std::pair<int, Notification*>> expected = {
        {0, notification.get()}, {1, notification.get()}, {2, notification.get()}};
    EXPECT_EQ(calls, expected);
}

TEST_F(HubTest, ADestroyedObjectIsNoLongerCalledAndOthersStill) {
    Gui::Object root(static_cast<Gui::Application*>(nullptr));
    auto gone = std::make_unique<CountingObject>(&root);
    CountingObject kept(&root);
    Hub::instance().publish(std::make_shared<PreferencesChanged>());
    EXPECT_EQ(gone->preferencesChanged, 1);
    // After reset the second publish must skip the freed object; kept reaching 2 shows the
    // remaining subscriber still receives it.
    gone.reset();
    Hub::instance().publish(std::make_shared<PreferencesChanged>());
    EXPECT_EQ(kept.preferencesChanged, 2);
}

TEST_F(HubTest, APlainNotificationReachesEverySlotAndIsIgnoredByTheTypedOne) {
    Gui::Object root(static_cast<Gui::Application*>(nullptr));
    CountingObject typed(&root);
    int plain = 0;
    subscribe([&plain](NotificationPtr) { ++plain; });
    // A base Notification: the lambda counts it, and CountingObject's received goes to 1 while the
    // failed cast keeps preferencesChanged at 0.
    Hub::instance().publish(std::make_shared<Notification>());
    EXPECT_EQ(plain, 1);
    EXPECT_EQ(typed.received, 1);
    EXPECT_EQ(typed.preferencesChanged, 0);
}

TEST_F(HubTest, APublishFromAnotherThreadRunsTheSlotsThere) {
    std::thread::id ranOn;
    subscribe([&ranOn](NotificationPtr) { ranOn = std::this_thread::get_id(); });
    std::thread::id publisher;
    // The test expects publish to run the slots synchronously on the calling thread, so after join
    // ranOn equals the publisher's id and differs from this test's thread.
    std::thread([&] {
        publisher = std::this_thread::get_id();
        Hub::instance().publish(std::make_shared<PreferencesChanged>());
    }).join();
    EXPECT_EQ(ranOn, publisher);
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

}  // namespace
