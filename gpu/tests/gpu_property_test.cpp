/*
 * Tests, without a GL context, the reference-counted storage shared by GPU objects, the handle
 * type that shares it between copies, BindableProperty's nested bind counting, and scoped_bind.
 * CountedStorage reports each deletion through an atomic counter, so a test can see exactly when
 * and how often storage dies, even across threads. RecordingBindable stands in for a GL object:
 * its doBind and doUnbind log each call and can be made to fail. That shows when the base class
 * reaches them and what state it keeps after a failure.
 */
#include "gpu/gpu_property.h"
#include "gpu/scoped_guards.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A storage that counts its deletions.
struct CountedStorage : pylonManagedStorage {
    explicit CountedStorage(std::atomic<int>* deletions) : deletions(deletions) {}
    ~CountedStorage() override { ++*deletions; }
    std::atomic<int>* deletions;
};

struct CountedHandle : pylonStorageProperty<CountedStorage> {
    explicit CountedHandle(std::atomic<int>* deletions)
        : pylonStorageProperty<CountedStorage>(new CountedStorage(deletions)) {}
};

// A bindable object that records the GL calls it would make.
struct RecordingBindable : pylon::BindableProperty {
    // The test owns this list; each doBind and doUnbind call appends a line such as "bind 0".
    std::vector<std::string>* calls;
    bool failBind = false;
    bool failUnbind = false;
    explicit RecordingBindable(std::vector<std::string>* calls) : calls(calls) {}
    ErrorValue doBind(int32_t unit) override {
        calls->push_back("bind " + std::to_string(unit));
        return failBind ? ErrorValue("bind failed") : ErrorValue();
    }
    ErrorValue doUnbind(int32_t unit) override {
        calls->push_back("unbind " + std::to_string(unit));
        // Unbind fails by throwing instead of returning, and the test below checks that unbind
        // turns the throw into an error result.
        if (failUnbind)
            throw ErrorValue("unbind failed");
        return ErrorValue();
    }
};

TEST(ManagedStorageTest, CountsAndSerials) {
    pylonManagedStorage first;
    pylonManagedStorage second;
    // Each new storage takes the next serial id, and the first is at least 1.
    EXPECT_EQ(second.getSerialId(), first.getSerialId() + 1);
    EXPECT_GE(first.getSerialId(), 1);
    first.addRef();
    first.addRef();
    // New storage starts at count 0, so two addRefs give 2, and release returns the count left, 1.
    EXPECT_EQ(first.release(), 1u);
    EXPECT_EQ(first.getRefCount(), 1u);
    first.release();
    EXPECT_EQ(first.getRefCount(), 0u);
    // Releasing at 0 returns 0, and the count does not go below zero.
    EXPECT_EQ(first.release(), 0u);
    EXPECT_EQ(first.getRefCount(), 0u);
}

TEST(StoragePropertyTest, SharingAndDeletion) {
    std::atomic<int> deletions{0};
    int signals = 0;
    {
        CountedHandle a(&deletions);
        {
            CountedHandle b = a;
            b.beforeStorageDelete.connect([&signals] { ++signals; });
            EXPECT_EQ(a.getStorage(), b.getStorage());
            // The copy shares one storage and raises its count to 2. Destroying b only lowers the
            // count, so nothing is deleted and b's signal does not fire.
            EXPECT_EQ(a.getStorage()->getRefCount(), 2u);
        }
        EXPECT_EQ(deletions, 0);
        EXPECT_EQ(signals, 0);
        a.beforeStorageDelete.connect([&signals] { ++signals; });
        const auto& same = a;
        // Self-assignment leaves the count at 1 and deletes nothing.
        a = same;
        EXPECT_EQ(a.getStorage()->getRefCount(), 1u);
    }
    // Destroying the last handle deletes the storage once. Only one notification arrives in all,
    // so b's connection did not outlive b.
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(signals, 1);
}

TEST(StoragePropertyTest, AssignmentDropsTheOldStorage) {
    std::atomic<int> deletionsX{0};
    std::atomic<int> deletionsY{0};
    CountedHandle a(&deletionsX);
    CountedHandle b(&deletionsY);
    // a held the only reference to its first storage, so assigning b's deletes it and leaves the
    // shared one at count 2.
    a = b;
    EXPECT_EQ(deletionsX, 1);
    EXPECT_EQ(a.getStorage(), b.getStorage());
    EXPECT_EQ(b.getStorage()->getRefCount(), 2u);
}

TEST(StoragePropertyTest, DescribeNamesTheStorageClass) {
    std::atomic<int> deletions{0};
    CountedHandle a(&deletions);
    CountedHandle b = a;
    testing::internal::CaptureStdout();
    a.describe("texture");
    // describe prints the storage class name, the label and the current count, which is 2 with
    // both handles alive.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "(anonymous namespace)::CountedStorage - texture [ref count 2]\n");
}

TEST(StoragePropertyTest, TwoThreadsReleasingTheLastCopiesDeleteOnce) {
    for (int round = 0; round < 200; ++round) {
        std::atomic<int> deletions{0};
        // Two handles share one storage, and each thread deletes one after spinning on go so that
        // the releases race. Running 200 rounds makes a lost or doubled deletion more likely to
        // show.
        auto* first = new CountedHandle(&deletions);
        auto* second = new CountedHandle(*first);
        std::atomic<bool> go{false};
        std::thread t1([&] {
            while (!go) {
            }
            delete first;
        });
        std::thread t2([&] {
            while (!go) {
            }
            delete second;
        });
        go = true;
        t1.join();
        t2.join();
        ASSERT_EQ(deletions, 1) << "round " << round;
    }
}

TEST(BindablePropertyTest, BindSequences) {
    // Each row: operations ("b<unit>" bind, "u" unbind), the GL calls made, the last
    // result's message, the final count and unit.
    const struct {
        std::vector<std::string> ops;
        std::vector<std::string> calls;
        std::string lastMessage;
        uint32_t count;
        int32_t unit;
    } rows[] = {
        {{"b0", "b0", "u"}, {"bind 0"}, "", 1, 0},
        {{"b0", "b0", "u", "u"}, {"bind 0", "unbind 0"}, "", 0, 0},
        {{"b0", "b3"}, {"bind 0"}, "Error binding texture.\n  - Property is already bound on unit 0 (!= 3).", 1, 0},
        {{"b0", "b3", "u"}, {"bind 0", "unbind 0"}, "", 0, 0},
        {{"u"}, {"unbind 0"}, "", 0, 0},
        {{"b5"}, {"bind 5"}, "", 1, 5},
    };
    // Trace of the second row: the first b0 calls bind 0 and sets the count to 1, the second only
    // raises it to 2, the first u lowers it to 1, and the second u reaches 0 and calls unbind 0. A
    // bind on another unit while bound fails without a call. The unit stays recorded after
    // unbinding, and an unbind at count 0 still calls doUnbind.
    for (const auto& row : rows) {
        std::vector<std::string> calls;
        RecordingBindable object(&calls);
        ErrorValue last;
        for (const auto& op : row.ops)
            last = op[0] == 'b' ? object.bind(std::stoi(op.substr(1))) : object.unbind();
        EXPECT_EQ(calls, row.calls);
        EXPECT_EQ(last.message, row.lastMessage);
        EXPECT_EQ(object.getBindCount(), row.count);
        EXPECT_EQ(object.getBoundUnit(), row.unit);
    }
}

TEST(BindablePropertyTest, FailuresKeepTheState) {
    std::vector<std::string> calls;
    RecordingBindable object(&calls);
    object.failBind = true;
    // A failed doBind still counts, leaving count 1 and unit 2.
    EXPECT_EQ(object.bind(2).message, "Error binding texture.\n  - bind failed");
    EXPECT_EQ(object.getBindCount(), 1u);
    EXPECT_EQ(object.getBoundUnit(), 2);
    object.failUnbind = true;
    // The thrown ErrorValue is caught and returned under the unbinding prefix, and the count stays
    // 1.
    EXPECT_EQ(object.unbind().message, "Error unbinding texture.\n  - unbind failed");
    EXPECT_EQ(object.getBindCount(), 1u);
}

TEST(BindablePropertyTest, CopiesShareTheBindState) {
    std::vector<std::string> calls;
    RecordingBindable object(&calls);
    ASSERT_FALSE(object.bind(1).isError);
    // The copy shares the bind state with the original, so its bind on the same unit raises the
    // original's count to 2 without a second doBind.
    RecordingBindable copy = object;
    EXPECT_EQ(copy.getBindCount(), 1u);
    EXPECT_FALSE(copy.bind(1).isError);
    EXPECT_EQ(object.getBindCount(), 2u);
    EXPECT_EQ(copy.bind(0).message, "Error binding texture.\n  - Property is already bound on unit 1 (!= 0).");
    EXPECT_EQ(calls, std::vector<std::string>{"bind 1"});
}

TEST(ScopedBindTest, BindsForTheScopeAndThrowsOnFailure) {
    std::vector<std::string> calls;
    RecordingBindable object(&calls);
    {
        pylon::scoped_bind guard(&object, 4);
        EXPECT_EQ(object.getBindCount(), 1u);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"bind 4", "unbind 4"}));

    ASSERT_FALSE(object.bind(0).isError);
    calls.clear();
    try {
        // The object is already bound on unit 0, so the guard's bind fails and its constructor
        // throws. Because the constructor never finished, no unbind runs and the count stays 1.
        pylon::scoped_bind guard(&object, 1);
        FAIL() << "no throw";
    } catch (const ErrorValue& error) {
        EXPECT_EQ(error.message, "Error binding texture.\n  - Property is already bound on unit 0 (!= 1).");
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(object.getBindCount(), 1u);
}

}  // namespace
