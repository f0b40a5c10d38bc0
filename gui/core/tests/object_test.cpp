/*
 * Exercises the Gui::Object tree through the TestObject and TestWindow fixtures: child order by
 * layer, back-to-front event delivery, moving and sizing, error texts, and teardown in every
 * order. TestObject logs each handler call as "label:event" into the fixture's journal, and labels
 * reads child order back, so most checks compare string lists. Several tests change the child list
 * from inside handlers, or destroy parents, listing objects and grabbing overlays first, to check
 * that no list or window slot keeps a reference to a destroyed object.
 */
#include "gui/core/object.h"

#include "foundation/error_value.h"
#include "testing/gui/gui_fixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using fixtures::TestObject;
using fixtures::TestWindow;
using Accept = TestObject::Accept;

// Every child must be a TestObject, as the cast assumes.
std::vector<std::string> labels(Gui::Object& parent) {
    std::vector<std::string> names;
    for (Gui::Object* child : parent.children()) names.push_back(static_cast<TestObject*>(child)->label);
    return names;
}

// A missing failure comes back as "nothing thrown", so it shows as a text mismatch; exceptions
// other than ErrorValue pass through.
std::string thrownText(const std::function<void()>& action) {
    try {
        action();
    } catch (const ErrorValue& error) {
        return error.message;
    }
    return "nothing thrown";
}

// Each test gets a fresh window with no application and an empty journal for the objects that log
// into it.
class ObjectTest : public testing::Test {
protected:
    TestWindow window{nullptr};
    std::vector<std::string> journal;
};

TEST_F(ObjectTest, ChildrenSortByLayerAndInputRunsBackToFrontUntilAccepted) {
    TestObject p(&window, -1, Accept::Never, "P", &journal);
    TestObject q(&window, 5, Accept::Never, "Q", &journal);
    TestObject r(&window, -1, Accept::Never, "R", &journal);
    TestObject s(&window, 10, Accept::Never, "S", &journal);
    TestObject t(&window, 5, Accept::Never, "T", &journal);
    // Layer -1 children come first in the order added (P, R), then layered ones from the highest
    // layer down, ties in the order added: S at 10, then Q and T at 5.
    EXPECT_EQ(labels(window), (std::vector<std::string>{"P", "R", "S", "Q", "T"}));

    Gui::MouseEvent press(1, 1, 0, 0);
    window.mousePressEvent(press);
    // Input visits the list from its end, so T is first; with nobody accepting, every child gets
    // the press.
    EXPECT_EQ(journal, (std::vector<std::string>{"T:press", "Q:press", "S:press", "R:press", "P:press"}));

    journal.clear();
    s.accept = Accept::Always;
    Gui::MouseEvent second(400, 400, 1, 0);
    window.mousePressEvent(second);
    // S accepts, so the visit stops there: R and P, earlier in the list, get nothing, and S is
    // recorded as the only participant.
    EXPECT_EQ(journal, (std::vector<std::string>{"T:press", "Q:press", "S:press"}));
    EXPECT_EQ(second.participants(), std::vector<Gui::Object*>{&s});

    // setLayer re-sorts among the siblings; without a parent it only stores the layer.
    p.setLayer(20);
    // P at 20 now ranks above S at 10 and lands right after the unlayered R.
    EXPECT_EQ(labels(window), (std::vector<std::string>{"R", "P", "S", "Q", "T"}));
    p.setParent(nullptr);
    p.setLayer(3);
    EXPECT_EQ(p.layer(), 3);
    // Detached, P leaves the window's list while keeping its layer.
    EXPECT_EQ(labels(window), (std::vector<std::string>{"R", "S", "Q", "T"}));
}

TEST_F(ObjectTest, InvisibleAndAcceptedEventsReachNoChild) {
    TestObject a(&window, -1, Accept::Never, "A", &journal);
    TestObject b(&window, -1, Accept::Never, "B", &journal);
    // An invisible child is skipped, so only A logs the key.
    b.setVisible(false);
    Gui::KeyEvent key(0, 0, Gui::KeyEvent::KeyInfo{'x', {'x'}, 0}, 0);
    window.keyDownEvent(key);
    EXPECT_EQ(journal, std::vector<std::string>{"A:keyDown"});

    journal.clear();
    Gui::MouseEvent taken(0, 0, 0, 0);
    // An event accepted beforehand reaches no child, whether the base handler runs on A or on the
    // window.
    taken.accept();
    a.Gui::Object::mouseMoveEvent(taken);
    window.Gui::Object::mouseMoveEvent(taken);
    EXPECT_TRUE(journal.empty());
}

TEST_F(ObjectTest, SetPositionMovesTheSubtreeDescendantsFirst) {
    TestObject parent(&window, -1, Accept::Never, "parent");
    parent.setPosition(100, 50, true);
    TestObject child(&parent, -1, Accept::Never, "child");
    TestObject grandchild(&child, -1, Accept::Never, "grandchild");
    TestObject leaf(&grandchild, -1, Accept::Never, "leaf");
    // These offsets are kept when child moves: grandchild sits 3,4 from child and leaf a further
    // 2,2 from grandchild.
    grandchild.setPosition(3, 4, true);
    leaf.setPosition(5, 6, true);

    std::vector<std::string> order;
    for (TestObject* object : {&child, &grandchild, &leaf})
        object->moved.connect([&order](Gui::Object& moved, int x, int y) {
            order.push_back(static_cast<TestObject&>(moved).label + "@" + std::to_string(x) + "," + std::to_string(y));
        });
    // With false the position is relative to the parent at 100,50, giving 110,70; x(false) and
    // y(false) read back the relative values.
    child.setPosition(10, 20, false);
    EXPECT_EQ(child.x(), 110);
    EXPECT_EQ(child.y(), 70);
    EXPECT_EQ(child.x(false), 10);
    EXPECT_EQ(child.y(false), 20);
    // moved fires deepest first, each call carrying the new absolute position: 110+3+2, 70+4+2 for
    // the leaf.
    EXPECT_EQ(order, (std::vector<std::string>{"leaf@115,76", "grandchild@113,74", "child@110,70"}));
    // toLocal subtracts child's absolute origin: 115-110 = 5 and 75-70 = 5.
    EXPECT_EQ(child.toLocalX(115), 5);
    EXPECT_EQ(child.toLocalY(75), 5);
}

TEST_F(ObjectTest, SizeIsClampedThenStoredOnlyWithinLimits) {
    struct Case {
        const char* name;
        int minW, minH, maxW, maxH;
        int askW, askH;
        int resizeW, resizeH;  // what doResize is asked for
        int storedW, storedH;
    };
    // A limit of -1 means no maximum. The asked size is raised to the minimum, then cut to the
    // maximum: for "crossing limits" the width goes 10, 50, 40. A side is stored only if it lies
    // within both limits, so that width stays 0 while the height of 50 is kept.
    const Case cases[] = {
        {"crossing limits", 50, 50, 40, -1, 10, 10, 40, 50, 0, 50},
        {"within", 0, 0, -1, -1, 30, 40, 30, 40, 30, 40},
        {"below minimum", 20, 20, -1, -1, 5, 5, 20, 20, 20, 20},
        {"above maximum", 0, 0, 100, 60, 500, 500, 100, 60, 100, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Recorder : TestObject {
            using TestObject::TestObject;
            void doResize(int32_t w, int32_t h) override {
                asked.push_back({w, h});
                TestObject::doResize(w, h);
            }
            std::vector<std::pair<int, int>> asked;
        } object(&window);
        int emitted = 0;
        object.resized.connect([&emitted](Gui::Object&, int, int) { ++emitted; });
        object.setMinimumSize(c.minW, c.minH);
        object.setMaximumSize(c.maxW, c.maxH);
        object.setSize(c.askW, c.askH);
        // Each setSize makes exactly one doResize call and one resized emission, even when a side
        // is not stored.
        ASSERT_EQ(object.asked.size(), 1u);
        EXPECT_EQ(object.asked[0], std::make_pair(c.resizeW, c.resizeH));
        EXPECT_EQ(object.width(), c.storedW);
        EXPECT_EQ(object.height(), c.storedH);
        EXPECT_EQ(emitted, 1);
    }
}

TEST_F(ObjectTest, FailuresCarryTheirTexts) {
    TestObject a(&window);
    TestObject stranger(&window);
    EXPECT_EQ(thrownText([&] { a.addChild(&a); }), "Child of object cannot be the object itself.");
    EXPECT_EQ(thrownText([&] { a.removeChild(&stranger); }),
              "Provided object is not a child of this object and cannot be removed.");
    EXPECT_EQ(thrownText([&] { a.setParent(&a); }), "Cannot reparent object to itself.");
    // A root built without an application has no window, so update throws.
    Gui::Object root(static_cast<Gui::Application*>(nullptr));
    EXPECT_EQ(thrownText([&] { root.update(); }), "Logic error. Window must never be null.");
    // The tree is unchanged by the failures.
    EXPECT_EQ(window.children(), (std::vector<Gui::Object*>{&a, &stranger}));
    EXPECT_EQ(a.parent(), &window);
}

TEST_F(ObjectTest, AncestryAndMembership) {
    TestObject a(&window);
    TestObject b(&a);
    EXPECT_FALSE(a.hasChild(nullptr));
    EXPECT_FALSE(a.isAncestorOf(nullptr));
    // isAncestorOf is strict: an object is not its own ancestor, and null gives false.
    EXPECT_FALSE(a.isAncestorOf(&a));
    EXPECT_TRUE(a.isAncestorOf(&b));
    EXPECT_TRUE(window.isAncestorOf(&b));
    EXPECT_FALSE(b.isAncestorOf(&a));
    EXPECT_TRUE(a.hasChild(&b));
    // hasChild looks only at direct children.
    EXPECT_FALSE(window.hasChild(&b));
}

TEST_F(ObjectTest, AddingAListedObjectAgainAddsNoSecondEntry) {
    TestObject a(&window);
    // a already has the window as its parent, so adding it again keeps one entry.
    window.addChild(&a);
    EXPECT_EQ(window.children().size(), 1u);
    window.removeChild(&a);
    EXPECT_TRUE(window.children().empty());
    EXPECT_FALSE(window.hasChild(&a));
    window.addChild(&a);
    window.addChild(&a);
    EXPECT_EQ(window.children(), std::vector<Gui::Object*>{&a});
}

TEST_F(ObjectTest, ChildOrderHoldsThroughRemovalsLayerChangesAndReparenting) {
    TestObject root(&window);
    const auto child = [&](int layer, const char* label) {
        return std::make_unique<TestObject>(&root, layer, Accept::Never, label, &journal);
    };
    auto a = child(-1, "A");
    auto b = child(-1, "B");
    auto c = child(-1, "C");
    root.removeChild(b.get());
    EXPECT_FALSE(root.hasChild(b.get()));
    // Re-added, B goes to the end of the unlayered run.
    root.addChild(b.get());
    EXPECT_EQ(labels(root), (std::vector<std::string>{"A", "C", "B"}));
    // Unlayered children go before the layered ones, whatever the order of adding.
    auto l = child(5, "L");
    auto d = child(-1, "D");
    EXPECT_EQ(labels(root), (std::vector<std::string>{"A", "C", "B", "D", "L"}));
    // Set back to -1, L stays where it was, and E added afterwards lands after it.
    l->setLayer(-1);
    auto e = child(-1, "E");
    // C at layer 7 moves behind every unlayered child, so F, added unlayered, goes in before it.
    c->setLayer(7);
    auto f = child(-1, "F");
    EXPECT_EQ(labels(root), (std::vector<std::string>{"A", "B", "D", "L", "E", "F", "C"}));
    // Back at -1, C stays in place and G is placed after it.
    c->setLayer(-1);
    auto g = child(-1, "G");
    EXPECT_EQ(labels(root), (std::vector<std::string>{"A", "B", "D", "L", "E", "F", "C", "G"}));

    // A child that takes itself out and back in while the children are visited.
    b->onEvent = [&](Gui::Event&) {
        root.removeChild(b.get());
        root.addChild(b.get());
    };
    Gui::MouseEvent move(0, 0, 0, 0);
    root.mouseMoveEvent(move);
    b->onEvent = nullptr;
    // B, removed and re-added during the visit, ends up last and is listed only once.
    EXPECT_EQ(labels(root), (std::vector<std::string>{"A", "D", "L", "E", "F", "C", "G", "B"}));
    root.removeChild(b.get());
    EXPECT_EQ(labels(root), (std::vector<std::string>{"A", "D", "L", "E", "F", "C", "G"}));

    // Listed by another object first, then made its child: one entry, where it was listed.
    auto host = child(-1, "H");
    TestObject y(host.get(), -1, Accept::Never, "Y", &journal);
    // host lists a while a's parent is still root.
    host->addChild(a.get());
    TestObject z(host.get(), -1, Accept::Never, "Z", &journal);
    // Reparenting to host keeps a in its listed slot between Y and Z and takes it out of root.
    a->setParent(host.get());
    EXPECT_EQ(labels(*host), (std::vector<std::string>{"Y", "A", "Z"}));
    EXPECT_EQ(labels(root), (std::vector<std::string>{"D", "L", "E", "F", "C", "G", "H"}));
    host->removeChild(a.get());
    EXPECT_EQ(labels(*host), (std::vector<std::string>{"Y", "Z"}));
    host->addChild(a.get());
    // Once removed, a re-added object goes to the end.
    EXPECT_EQ(labels(*host), (std::vector<std::string>{"Y", "Z", "A"}));
}

TEST_F(ObjectTest, InsideExcludesTheRightAndBottomEdges) {
    TestObject a(&window);
    a.setPosition(10, 20, true);
    a.setSize(30, 40);
    struct Case {
        int x, y;
        bool inside;
    };
    // The box covers 10..39 by 20..59: the left and top edges are inside, while x+width = 40 and
    // y+height = 60 are outside.
    const Case cases[] = {{10, 20, true},  {39, 59, true}, {40, 20, false},
                          {10, 60, false}, {9, 30, false}, {20, 19, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Mouse and key events give the same answer.
        EXPECT_EQ(Gui::MouseEvent(c.x, c.y, 0, 0).isInside(a), c.inside);
        EXPECT_EQ(Gui::KeyEvent(c.x, c.y, Gui::KeyEvent::KeyInfo{}, 0).isInside(a), c.inside);
    }
}

TEST_F(ObjectTest, HandlersMayChangeTheChildrenBeingVisited) {
    auto a = std::make_unique<TestObject>(&window, -1, Accept::Never, "A", &journal);
    TestObject b(&window, -1, Accept::Never, "B", &journal);
    auto c = std::make_unique<TestObject>(&window, -1, Accept::Never, "C", &journal);
    std::unique_ptr<TestObject> added;
    // C (visited first) destroys A and adds a new child; B removes itself.
    c->onEvent = [&](Gui::Event&) {
        a.reset();
        added = std::make_unique<TestObject>(&window, -1, Accept::Never, "N", &journal);
    };
    b.onEvent = [&](Gui::Event&) { window.removeChild(&b); };
    Gui::MouseEvent move(0, 0, 0, 0);
    // The visit starts with C at the end of A, B, C. C destroys A before A is reached and adds N,
    // then B removes itself; N, added during the visit, gets nothing.
    window.mouseMoveEvent(move);
    EXPECT_EQ(journal, (std::vector<std::string>{"C:move", "B:move"}));
    EXPECT_EQ(labels(window), (std::vector<std::string>{"C", "N"}));
    c->onEvent = nullptr;
    journal.clear();
    Gui::MouseEvent again(0, 0, 0, 0);
    window.mouseMoveEvent(again);
    // On the next event N, now last, is visited first.
    EXPECT_EQ(journal, (std::vector<std::string>{"N:move", "C:move"}));
}

// The destruction cases run under AddressSanitizer: any dangling entry is a failure there.
TEST_F(ObjectTest, AParentDestroyedFirstLeavesItsChildrenDetached) {
    auto parent = std::make_unique<TestObject>(&window);
    auto child = std::make_unique<TestObject>(parent.get());
    TestObject grandchild(child.get());
    // Destroying the parent detaches its child and removes the parent from the window's list; the
    // child's destruction then detaches the grandchild.
    parent.reset();
    EXPECT_EQ(child->parent(), nullptr);
    child.reset();
    EXPECT_EQ(grandchild.parent(), nullptr);
    EXPECT_TRUE(window.children().empty());
}

TEST_F(ObjectTest, AnObjectListedByANonParentLeavesNoDanglingEntry) {
    for (bool listerFirst : {true, false}) {
        SCOPED_TRACE(listerFirst ? "lister destroyed first" : "listed object destroyed first");
        auto lister = std::make_unique<TestObject>(&window);
        auto listed = std::make_unique<TestObject>(&window);
        // lister lists listed without becoming its parent, so listed keeps the window as parent.
        lister->addChild(listed.get());
        EXPECT_TRUE(lister->hasChild(listed.get()));
        EXPECT_EQ(listed->parent(), &window);
        if (listerFirst) {
            lister.reset();
            // Destroying the lister leaves listed's parent link alone.
            EXPECT_EQ(listed->parent(), &window);
            listed.reset();
        } else {
            listed.reset();
            // Destroying the listed object removes it from the lister's list as well as from its
            // parent's.
            EXPECT_TRUE(lister->children().empty());
            lister.reset();
        }
        EXPECT_TRUE(window.children().empty());
    }
    // Removing the listing by hand drops the back-reference too.
    TestObject lister(&window);
    auto listed = std::make_unique<TestObject>(&window);
    lister.addChild(listed.get());
    lister.removeChild(listed.get());
    listed.reset();
    EXPECT_TRUE(lister.children().empty());
}

TEST_F(ObjectTest, AGrabbingOverlayDestroyedWithoutReleasingLeavesTheWindowClean) {
    TestObject hidden(&window);
    auto dialog = std::make_unique<TestObject>(&window, 1000, Accept::Always, "dialog");
    window.setGrabHiddenObject(&hidden);
    // The dialog holds grabs under two keys, 3 and 1, and is also an overlay and the tooltip.
    window.grabInput(dialog.get(), 3);
    window.grabInput(dialog.get(), 1);
    window.addOverlay(dialog.get());
    window.setTooltip(dialog.get());
    EXPECT_FALSE(hidden.isVisible());
    dialog.reset();
    // Destroying the dialog clears every grab and the tooltip, but the grab-hidden object stays
    // registered.
    EXPECT_FALSE(window.hasInputGrab());
    EXPECT_EQ(window.inputGrabber(3), nullptr);
    EXPECT_EQ(window.tooltip(), nullptr);
    EXPECT_EQ(window.grabHiddenObject(), &hidden);
    // No show step on destruction.
    EXPECT_FALSE(hidden.isVisible());

    auto grabHidden = std::make_unique<TestObject>(&window);
    window.setGrabHiddenObject(grabHidden.get());
    grabHidden.reset();
    // Destroying the grab-hidden object clears that slot.
    EXPECT_EQ(window.grabHiddenObject(), nullptr);
}

TEST(ObjectWindowLifetime, ObjectsOutlivingTheirWindowDoNotReachBack) {
    auto window = std::make_unique<TestWindow>(nullptr);
    TestObject grabber(window.get());
    window->grabInput(&grabber, 1);
    window->addOverlay(&grabber);
    window.reset();
    // The window's destruction detaches the grabber, so its own destruction at scope end must not
    // reach the destroyed window's grab or overlay state.
    EXPECT_EQ(grabber.parent(), nullptr);
}

}  // namespace
