/*
 * Unit tests for DeviceContext and its OpenGL, OpenCL and CUDA forms, run without a GL context.
 * They cover default texts, kind names, DISPLAY parsing, vendor classes, null driver texts,
 * equality and copying. Each table-driven test builds a fresh context per row, so rows share no
 * state.
 */
#include "gpu/device_context.h"

#include "foundation/tests/scoped_env.h"

#include <gtest/gtest.h>

namespace {

using pylon::DeviceContext;
using pylon::OpenGlDeviceContext;

TEST(DeviceContextTest, DefaultDescribesNothing) {
    DeviceContext device;
    EXPECT_EQ(device.getKind(), 0);
    EXPECT_EQ(device.getKindName(), "Invalid");
    EXPECT_EQ(device.getRenderer(), "not set");
    EXPECT_EQ(device.getVendor(), "not set");
    EXPECT_EQ(device.getVersion(), "not set");
    EXPECT_EQ(device.getDeviceHandle(), nullptr);
    // These flags are only checked for their default values here; no other test sets or reads
    // them.
    EXPECT_TRUE(device.getFlagA());
    EXPECT_FALSE(device.isFlagBOff());
}

TEST(DeviceContextTest, KindNames) {
    const struct {
        int32_t kind;
        const char* name;
    } rows[] = {{0, "Invalid"}, {1, "OpenGL"}, {2, "OpenCL"}, {3, "CUDA"}, {7, "Unknown"}, {-1, "Unknown"}};
    // Kinds 0 to 3 have names, and any other value, above or below, gives "Unknown". Both the
    // static kindName and a constructed context are checked, so the two must agree.
    for (const auto& row : rows) {
        EXPECT_EQ(DeviceContext::kindName(row.kind), row.name) << row.kind;
        EXPECT_EQ(DeviceContext(row.kind, 0).getKindName(), row.name) << row.kind;
    }
}

TEST(DeviceContextTest, DisplayAndScreenFromTheEnvironment) {
    const struct {
        const char* value;
        int32_t display;
        int32_t screen;
    } rows[] = {
        {nullptr, 0, 0},        {":0.1", 0, 1},   {"host:12", 12, 0}, {"localhost:10.2", 10, 2},
        {":1.3", 1, 3},         {"0.5", 0, 0},    {":010", 8, 0},     {":0x1A", 26, 0},
        {":", 0, 0},            {":abc.x", 0, 0}, {"a.b:3", 3, 0},    {":99.", 99, 0},
    };
    // The display number follows the colon and the screen follows the dot after it, so
    // "localhost:10.2" gives 10 and 2. Text with no colon, as in "0.5", gives 0 and 0. A leading 0
    // reads as octal (":010" is 8) and 0x as hex (":0x1A" is 26), while non-numeric text or a
    // trailing dot leaves 0.
    for (const auto& row : rows) {
        ScopedEnv env;
        env.set("DISPLAY", row.value);
        OpenGlDeviceContext device;
        EXPECT_EQ(device.getKind(), 1);
        EXPECT_EQ(device.getDisplay(), row.display) << (row.value ? row.value : "unset");
        EXPECT_EQ(device.getScreen(), row.screen) << (row.value ? row.value : "unset");
    }
}

TEST(DeviceContextTest, VendorClasses) {
    const struct {
        const char* vendor;
        int32_t vendorClass;
    } rows[] = {
        {"NVIDIA Corporation", 1},       {"NVIDIA", 1},
        {"Intel", 3},                    {"Intel Corporation", 3},
        {"GenuineIntel", 3},             {"ATI Technologies Inc.", 2},
        {"Advanced Micro Devices, Inc.", 2}, {"AMD", 2},
        {"Microsoft Corporation", 2},    {"VMware, Inc.", 0},
        {"Mesa", 0},                     {"", 0},
    };
    // Several spellings map to each of classes 1 to 3; unmatched and empty vendor texts give 0.
    for (const auto& row : rows) {
        DeviceContext device;
        device.setVendor(row.vendor);
        EXPECT_EQ(device.getVendor(), row.vendor);
        EXPECT_EQ(device.getVendorClass(), row.vendorClass) << row.vendor;
    }
}

TEST(DeviceContextTest, NullDriverTexts) {
    DeviceContext device;
    // A vendor with a non-zero class is set first, so the test can see a null vendor reset the
    // class to 0.
    device.setVendor("NVIDIA");
    device.setRenderer(nullptr);
    device.setVendor(nullptr);
    device.setVersion("");
    // A null renderer or version reads back as "unknown" and a null vendor as the empty text,
    // while an empty version stays empty.
    EXPECT_EQ(device.getRenderer(), "unknown");
    EXPECT_EQ(device.getVendor(), "");
    EXPECT_EQ(device.getVendorClass(), 0);
    EXPECT_EQ(device.getVersion(), "");
    device.setVersion(nullptr);
    EXPECT_EQ(device.getVersion(), "unknown");
}

TEST(DeviceContextTest, Equality) {
    int a = 0;
    int b = 0;
    const struct {
        int32_t kindA;
        void* handleA;
        int32_t displayA;
        int32_t kindB;
        void* handleB;
        int32_t displayB;
        bool equal;
    } rows[] = {
        {1, nullptr, 0, 1, &a, 0, true},  {1, &a, 0, 1, nullptr, 0, true},
        {1, &a, 0, 1, &a, 0, true},       {1, &a, 0, 1, &b, 0, false},
        {1, nullptr, 0, 2, nullptr, 0, false}, {1, nullptr, 0, 1, nullptr, 1, false},
    };
    // Equality looks only at kind, display and device handle: the right side always has another
    // renderer and screen, yet the first three rows compare equal. A null handle on either side
    // matches any handle, and two different non-null handles do not.
    for (const auto& row : rows) {
        DeviceContext left(row.kindA, row.displayA);
        left.setDeviceHandle(row.handleA);
        DeviceContext right(row.kindB, row.displayB);
        right.setDeviceHandle(row.handleB);
        right.setRenderer("other");
        right.setScreen(4);
        EXPECT_EQ(left == right, row.equal);
        EXPECT_EQ(left != right, !row.equal);
    }
}

TEST(DeviceContextTest, CopiesAreIndependent) {
    OpenGlDeviceContext source;
    source.setRenderer("first");
    source.setStereo(true);
    source.setPlatformValueB(7, true);
    // The copy owns its renderer text, so changing it leaves the source alone, while stereo and
    // the platform values carry over.
    OpenGlDeviceContext copy = source;
    copy.setRenderer("second");
    EXPECT_EQ(source.getRenderer(), "first");
    EXPECT_TRUE(copy.isStereo());
    EXPECT_EQ(copy.getPlatformValueB(), 7u);
    EXPECT_TRUE(copy.getPlatformFlagB());
}

TEST(DeviceContextTest, ComputeDeviceKinds) {
    pylon::OpenClDeviceContext openCl;
    EXPECT_EQ(openCl.getKind(), 2);
    EXPECT_EQ(openCl.getDisplay(), 0);
    EXPECT_FALSE(openCl.getBackEndFlag());
    EXPECT_EQ(pylon::CudaDeviceContext().getKind(), 3);
}

}  // namespace
