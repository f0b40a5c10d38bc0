/*
 * Unit tests for the GPU facade that need no window: creation with built-in and caller-supplied
 * context managers, lookups of device and context managers by kind number, the device managers'
 * find and first-device queries, the OpenGL error drain, and the context manager and OpenCL stub
 * paths. Each test builds its own Gpu, so no state carries from one case to the next. Error texts
 * are compared whole, so they pin the nesting format, in which each wrapping layer adds a heading
 * line and indents the inner message after "\n  - ". thrownText turns a thrown ErrorValue into its
 * message, so throwing lookups can be compared like returned errors.
 */
#include "gpu/context_manager.h"
#include "gpu/gl_error.h"
#include "gpu/gpu.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <deque>

namespace {

using pylon::Gpu;

// A context manager of the caller's own, as a GUI host may supply one. It hands out a fake
// native context for the keys it was told about.
class FakeContextManager : public pylon::ContextManagerBase {
public:
    // The kind given here becomes the kind of the device context that getDeviceContext returns for
    // every key, which is how the CustomContextManager rows reach Gpu::create with different
    // kinds.
    explicit FakeContextManager(int32_t kind) : pylon::ContextManagerBase(nullptr), device(kind, 0) {}
    // Reports createResult, which is empty unless a test sets it to make creation fail.
    ErrorValue create(void*) override { return createResult; }
    // Thread context calls succeed without doing anything.
    ErrorValue requestContext(pylon::ContextKey) override { return ErrorValue(); }
    ErrorValue useContext(pylon::ContextKey) override { return ErrorValue(); }
    ErrorValue releaseContext(pylon::ContextKey) override { return ErrorValue(); }
    // Only nativeKey yields a non-null native context, with the manager itself as the pointer; any
    // other key yields null.
    void* getNativeContext(pylon::ContextKey key) override { return key == nativeKey ? this : nullptr; }
    // Every key maps to the same device member, so a test can replace it after creation and the
    // next call sees the change.
    pylon::DeviceContext& getDeviceContext(pylon::ContextKey) override { return device; }

    // Returned by create; the rows that use the default expect an empty message.
    ErrorValue createResult;
    // Key whose native context is reported as non-null; 0 by default.
    pylon::ContextKey nativeKey = 0;
    pylon::DeviceContext device;
};

// Runs call and returns the message of any ErrorValue it throws, or a marker text when nothing is
// thrown, so a missing throw shows up as a mismatch. Other exception types propagate and fail the
// test.
std::string thrownText(const std::function<void()>& call) {
    try {
        call();
    } catch (const ErrorValue& error) {
        return error.message;
    }
    return "(nothing thrown)";
}

// Creating without a custom manager fails for each of these kinds with a kind-specific bullet, and
// the state checks after it hold for every failing row.
TEST(GpuTest, CreateRefusesKindsThatAreNotBuiltIn) {
    const struct {
        int32_t kind;
        const char* message;
    } rows[] = {
        {0, "Error creating GPU.\n  - Device context is invalid or uninitialized."},
        {2, "Error creating GPU.\n  - compiled without OpenCL support"},
        {3, "Error creating GPU.\n  - compiled without CUDA support"},
        {7, "Error creating GPU.\n  - Not yet implemented"},
    };
    for (const auto& row : rows) {
        Gpu gpu;
        pylon::DeviceContext device(row.kind, 0);
        ErrorValue result = gpu.create(device);
        EXPECT_EQ(result.message, row.message);
        EXPECT_EQ(gpu.getFrameworkFlags(), 1u);
        EXPECT_TRUE(gpu.hasCuda());
        EXPECT_FALSE(gpu.hasOpenCl());
        // Failed creation leaves no OpenGL context manager, so the lookup throws instead of
        // returning null.
        EXPECT_EQ(thrownText([&] { gpu.getContextManager(1); }),
                  "internal error: OpenGL context manager is null");
    }
}

// With a caller's manager, Gpu::create takes kind and renderer from the manager's device context
// and writes them into the device passed in, even when that device is an OpenGL one and the kind
// is not 1; only kind 0 is refused, and the flags depend on the kind as listed.
TEST(GpuTest, CustomContextManager) {
    const struct {
        int32_t kind;
        uint32_t flags;
        const char* message;
    } rows[] = {
        {1, 5, ""},
        {2, 3, ""},
        {3, 1, ""},
        {9, 1, ""},
        {0, 1, "Error creating GPU.\n  - Custom context manager has invalid framework"},
    };
    for (const auto& row : rows) {
        Gpu gpu;
        FakeContextManager custom(row.kind);
        custom.device.setRenderer("custom");
        pylon::OpenGlDeviceContext device;
        // The Gpu keeps custom's address, so custom must outlive its use by gpu;
        // resetCustomContextManager below drops it before custom leaves the loop body.
        ErrorValue result = gpu.create(device, &custom);
        EXPECT_EQ(result.message, row.message);
        EXPECT_EQ(gpu.getFrameworkFlags(), row.flags);
        // The passed device is overwritten: its kind becomes the row's kind and its renderer the
        // custom device's.
        EXPECT_EQ(device.getKind(), row.kind);
        EXPECT_EQ(device.getRenderer(), "custom");
        // Lookup by kind 1 returns the custom manager whatever the row's kind.
        EXPECT_EQ(gpu.getContextManager(1), &custom);
        // After the reset no manager is left for kind 1; no built-in one takes its place.
        gpu.resetCustomContextManager();
        EXPECT_EQ(thrownText([&] { gpu.getContextManager(1); }),
                  "internal error: OpenGL context manager is null");
    }
}

// An error from the custom manager's create is wrapped under the GPU heading as one more bullet.
TEST(GpuTest, CustomContextManagerFailure) {
    Gpu gpu;
    FakeContextManager custom(1);
    custom.createResult = ErrorValue("no context");
    pylon::OpenGlDeviceContext device;
    EXPECT_EQ(gpu.create(device, &custom).message, "Error creating GPU.\n  - no context");
}

// Kinds 1 to 3 select the OpenGL, OpenCL and CUDA device managers and any other kind throws.
// Context managers are looked up only for kinds 1 and 2; a fresh Gpu has neither, so kind 2 throws
// the null-manager text while 0, 3 and 8 are refused outright.
TEST(GpuTest, LookUps) {
    Gpu gpu;
    EXPECT_EQ(gpu.getDeviceManager(1), gpu.getOpenGlDeviceManager());
    EXPECT_EQ(gpu.getDeviceManager(2), gpu.getOpenClDeviceManager());
    EXPECT_EQ(gpu.getDeviceManager(3), gpu.getCudaDeviceManager());
    for (int kind : {0, 4, -1})
        EXPECT_EQ(thrownText([&] { gpu.getDeviceManager(kind); }), "invalid device manager requested");
    for (int kind : {0, 3, 8})
        EXPECT_EQ(thrownText([&] { gpu.getContextManager(kind); }), "invalid context manager requested");
    EXPECT_EQ(thrownText([&] { gpu.getContextManager(2); }), "internal error: OpenCL context manager is null");
    // The compute device lists are empty and the set-up calls report missing support by returning
    // an error rather than throwing.
    EXPECT_TRUE(gpu.getOpenClDevices().empty());
    EXPECT_TRUE(gpu.getCudaDevices().empty());
    // Texture and memory managers point back at the Gpu that owns them.
    EXPECT_EQ(gpu.getTextureManager()->getGpu(), &gpu);
    EXPECT_EQ(gpu.getMemoryManager()->getGpu(), &gpu);
    pylon::DeviceContext device(2, 0);
    EXPECT_EQ(gpu.setUpOpenCl(device).message, "compiled without OpenCL support");
    EXPECT_EQ(gpu.setUpCuda(device).message, "compiled without CUDA support");
}

// Passing a native context adopts it; a second create reuses the first context manager but adds
// the device to the OpenGL device manager again, so two entries exist.
TEST(GpuTest, CreateTwiceKeepsTheContextManagerAndAddsTheDeviceAgain) {
    // An adopted native context: no GL call is made until it is used.
    int native = 0;
    Gpu gpu;
    pylon::DeviceContext device(1, 0);
    device.setRenderer("given");
    ASSERT_FALSE(gpu.create(device, nullptr, &native).isError);
    pylon::ContextManagerBase* first = gpu.getContextManager(1);
    ASSERT_FALSE(gpu.create(device, nullptr, &native).isError);
    EXPECT_EQ(gpu.getContextManager(1), first);
    EXPECT_EQ(gpu.getFrameworkFlags(), 5u);
    EXPECT_EQ(gpu.getOpenGlDeviceManager()->getDeviceCount(), 2u);
    pylon::OpenGlDeviceContext stored;
    // The first stored device is the one from the first create and keeps its renderer.
    ASSERT_FALSE(gpu.getOpenGlDeviceManager()->getFirstDevice(stored).isError);
    EXPECT_EQ(stored.getRenderer(), "given");
    EXPECT_EQ(first->getNativeContext(0), &native);
    // Releasing an adopted main context leaves the native pointer in place.
    EXPECT_FALSE(first->releaseContext(0).isError);
    EXPECT_EQ(first->getNativeContext(0), &native);
}

// findDevice matches on display: the stored entry is copied over the query, replacing its renderer
// and device handle, and with two entries on display 0 the first one is returned.
TEST(DeviceManagerTest, FindAndFirst) {
    Gpu gpu;
    auto& manager = *gpu.getOpenGlDeviceManager();
    pylon::OpenGlDeviceContext wanted;
    EXPECT_EQ(manager.findDevice(wanted).message, "DeviceManager: device not found");
    EXPECT_EQ(manager.getFirstDevice(wanted).message, "DeviceManager: no device found");

    int handle = 0;
    pylon::OpenGlDeviceContext stored;
    stored.setDisplay(0);
    stored.setRenderer("stored");
    ASSERT_FALSE(gpu.addOpenGlDevice(stored).isError);
    pylon::OpenGlDeviceContext second = stored;
    second.setRenderer("second");
    ASSERT_FALSE(gpu.addOpenGlDevice(second).isError);
    // Duplicates are kept: adding the same display twice gives two entries.
    EXPECT_EQ(manager.getDeviceCount(), 2u);

    pylon::OpenGlDeviceContext lookUp;
    lookUp.setDisplay(0);
    lookUp.setDeviceHandle(&handle);
    lookUp.setRenderer("asked");
    ASSERT_FALSE(manager.findDevice(lookUp).isError);
    EXPECT_EQ(lookUp.getRenderer(), "stored");
    // The handle is replaced too; the stored device had none, so the query's handle comes back
    // null.
    EXPECT_EQ(lookUp.getDeviceHandle(), nullptr);

    pylon::OpenGlDeviceContext otherDisplay;
    otherDisplay.setDisplay(3);
    otherDisplay.setRenderer("unchanged");
    // A failed find leaves the query untouched.
    EXPECT_EQ(manager.findDevice(otherDisplay).message, "DeviceManager: device not found");
    EXPECT_EQ(otherDisplay.getRenderer(), "unchanged");

    pylon::OpenGlDeviceContext first;
    ASSERT_FALSE(manager.getFirstDevice(first).isError);
    EXPECT_EQ(first.getRenderer(), "stored");
}

// Adding to the compute managers fails, so their first-device queries still see an empty list.
TEST(DeviceManagerTest, ComputeManagersStayEmpty) {
    Gpu gpu;
    EXPECT_EQ(gpu.getOpenClDeviceManager()->addDevice(pylon::OpenClDeviceContext()).message,
              "compiled without OpenCL support");
    EXPECT_EQ(gpu.getCudaDeviceManager()->addDevice(pylon::CudaDeviceContext()).message,
              "compiled without CUDA support");
    pylon::OpenClDeviceContext openCl;
    EXPECT_EQ(gpu.getOpenClDeviceManager()->getFirstDevice(openCl).message, "DeviceManager: no device found");
    pylon::CudaDeviceContext cuda;
    EXPECT_EQ(gpu.getCudaDeviceManager()->getFirstDevice(cuda).message, "DeviceManager: no device found");
}

// With no current OpenGL context, getOpenGlDevices still returns one entry, holding placeholder
// renderer and version texts, an empty vendor, vendor class 0 and display 0.
TEST(DeviceManagerTest, OpenGlDevicesWithoutACurrentContext) {
    Gpu gpu;
    auto devices = gpu.getOpenGlDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].getRenderer(), "unknown");
    EXPECT_EQ(devices[0].getVersion(), "unknown");
    EXPECT_EQ(devices[0].getVendor(), "");
    EXPECT_EQ(devices[0].getVendorClass(), 0);
    EXPECT_EQ(devices[0].getDisplay(), 0);
}

// Each known GL error code maps to its text, and any other code is shown in decimal: 0x1234 prints
// as 4660.
TEST(GlErrorTest, Texts) {
    const struct {
        unsigned code;
        const char* text;
    } rows[] = {
        {GL_INVALID_ENUM, "GL_ERROR: Invalid enum"},
        {GL_INVALID_VALUE, "GL_ERROR: Invalid value"},
        {GL_INVALID_OPERATION, "GL_ERROR: Invalid operation"},
        {GL_STACK_OVERFLOW, "GL_ERROR: Stack overflow"},
        {GL_STACK_UNDERFLOW, "GL_ERROR: Stack underflow"},
        {GL_OUT_OF_MEMORY, "GL_ERROR: Out of memory"},
        {GL_INVALID_FRAMEBUFFER_OPERATION, "GL_ERROR: Invalid framebuffer operation"},
        {GL_TABLE_TOO_LARGE, "GL_ERROR: Table too large"},
        {0x1234, "GL_ERROR: Unknown error 4660"},
    };
    for (const auto& row : rows) {
        // The reader yields the queued code once and then 0, which ends the drain.
        std::deque<unsigned> queue{row.code};
        unsigned code = 0;
        // drainGlErrors calls the reader until it returns 0, stores the last non-zero code through
        // the pointer and reports that code's text.
        ErrorValue result = pylon::drainGlErrors(
            [&queue] {
                unsigned next = queue.empty() ? 0u : queue.front();
                if (!queue.empty())
                    queue.pop_front();
                return next;
            },
            &code);
        EXPECT_EQ(result.message, row.text);
        EXPECT_TRUE(result.isError);
        EXPECT_EQ(code, row.code);
    }
}

// Rows trace the loop: no errors means one read, an empty message and the out-parameter left at
// 77; two codes mean three reads, and the last code wins; a reader that never returns 0 is stopped
// after 100 reads, with 99 kept, the code of the 99th read.
TEST(GlErrorTest, DrainKeepsTheLastAndStopsAfterNinetyNine) {
    const struct {
        std::vector<unsigned> codes;  // then GL_NO_ERROR forever
        int endless;                  // or this code forever, numbered from 1
        const char* message;
        unsigned code;
        int reads;
    } rows[] = {
        {{}, 0, "", 77, 1},
        {{GL_INVALID_VALUE, GL_OUT_OF_MEMORY}, 0, "GL_ERROR: Out of memory", GL_OUT_OF_MEMORY, 3},
        {{}, 1, "GL_ERROR: Unknown error 99", 99, 100},
    };
    for (const auto& row : rows) {
        int reads = 0;
        unsigned code = 77;
        ErrorValue result = pylon::drainGlErrors(
            [&] {
                ++reads;
                // In endless mode the reader returns the read count itself, so the kept code shows
                // which read was the last one accepted.
                if (row.endless)
                    return static_cast<unsigned>(reads);
                // Once the listed codes run out, the reader returns 0, which is GL_NO_ERROR.
                return reads <= static_cast<int>(row.codes.size()) ? row.codes[reads - 1] : 0u;
            },
            &code);
        EXPECT_EQ(result.message, row.message);
        EXPECT_EQ(code, row.code);
        EXPECT_EQ(reads, row.reads);
    }
}

// Without create the manager has no main context. Key 0 gets the main-thread text and other keys
// cannot get a thread context, releasing an unknown key succeeds, and every key shares one device
// context, whose kind is 1 for an OpenGL manager.
TEST(ContextManagerTest, ChecksWithoutAMainContext) {
    Gpu gpu;
    pylon::OpenGlDeviceContext device;
    pylon::ContextManager<pylon::OpenGlDeviceContext> manager(&gpu, device, gpu.getOpenGlDeviceManager());
    EXPECT_EQ(manager.requestContext(5).message, "Cannot create context for thread without main context");
    EXPECT_EQ(manager.useContext(5).message, "Error using context.\n  - No main context");
    EXPECT_EQ(manager.useContext(0).message,
              "Error using context.\n  - No OpenGL context available for the main thread. Called "
              "pylon::ContextManager::requestContext before?");
    EXPECT_FALSE(manager.releaseContext(9).isError);
    EXPECT_EQ(manager.getNativeContext(0), nullptr);
    EXPECT_EQ(&manager.getDeviceContext(0), &manager.getDeviceContext(4));
    EXPECT_EQ(manager.getDeviceContext(0).getKind(), 1);
}

// create with a native pointer adopts it: ownsMain is false, releasing key 0 keeps the pointer,
// and a second create does not replace it.
TEST(ContextManagerTest, AdoptedMainContextIsNeverReleased) {
    Gpu gpu;
    pylon::OpenGlDeviceContext device;
    pylon::ContextManager<pylon::OpenGlDeviceContext> manager(&gpu, device, gpu.getOpenGlDeviceManager());
    int native = 0;
    ASSERT_FALSE(manager.create(&native).isError);
    EXPECT_FALSE(manager.ownsMain());
    EXPECT_FALSE(manager.releaseContext(0).isError);
    EXPECT_EQ(manager.getNativeContext(0), &native);
    // Another adoption keeps the first entry.
    int other = 0;
    ASSERT_FALSE(manager.create(&other).isError);
    EXPECT_EQ(manager.getNativeContext(0), &native);
    // A device without a handle cannot be made current.
    EXPECT_EQ(manager.useContext(0).message,
              "Error using context.\n  - Could not activate OpenGL context for the main thread\n  - "
              "Error activating rendering context.\n  - Device context is invalid.");
}

// In the OpenCL rendering context, create fails. createFromOpenGl rejects a default device context
// and accepts kind 1 but stores no native context, so isCreated stays false. Once a native pointer
// is set, createFromOpenGl refuses to run again.
TEST(OpenClStubTest, RenderingContext) {
    pylon::RenderingContext<pylon::OpenClDeviceContext> context;
    pylon::OpenClDeviceContext device;
    EXPECT_EQ(context.create(device, nullptr).message,
              "Error creating rendering context.\n  - Creating OpenCL context not yet implemented");
    EXPECT_EQ(context.createFromOpenGl(device, pylon::DeviceContext()).message, "Invalid device");
    EXPECT_FALSE(context.createFromOpenGl(device, pylon::DeviceContext(1, 0)).isError);
    EXPECT_EQ(context.getNativeContext(), nullptr);
    EXPECT_FALSE(context.isCreated());
    EXPECT_EQ(context.activate().message, "making OpenCL context current not yet implemented");
    EXPECT_FALSE(context.release().isError);
    int native = 0;
    context.setNativeContext(&native);
    EXPECT_EQ(context.createFromOpenGl(device, pylon::DeviceContext(1, 0)).message,
              "OpenCL context has already been created");
}

TEST(OpenClStubTest, ContextManager) {
    Gpu gpu;
    FakeContextManager openGl(1);
    pylon::OpenGlDeviceContext device;
    // The fake becomes the Gpu's OpenGL context manager, which the OpenCL manager below consults.
    ASSERT_FALSE(gpu.create(device, &openGl).isError);
    pylon::ContextManager<pylon::OpenClDeviceContext> manager(&gpu, pylon::OpenClDeviceContext(),
                                                              gpu.getOpenClDeviceManager());
    // Creating the OpenCL manager with no native context succeeds but leaves no main context.
    EXPECT_FALSE(manager.create(nullptr).isError);
    EXPECT_EQ(manager.getNativeContext(0), nullptr);

    openGl.nativeKey = 0;
    // The main-thread request succeeds, yet the stub still stores no native context, so using it
    // fails at activation.
    EXPECT_FALSE(manager.requestContext(0).isError);
    EXPECT_EQ(manager.getNativeContext(0), nullptr);
    EXPECT_EQ(manager.useContext(0).message,
              "Error using context.\n  - Could not activate OpenCL context for the main thread\n  - "
              "making OpenCL context current not yet implemented");
    // A thread request fails in the stub's create, and the failure is wrapped with the thread's
    // description.
    EXPECT_EQ(manager.requestContext(7).message,
              "OpenCL context creation failed (3) for the context thread.\n  - Error creating "
              "rendering context.\n  - Creating OpenCL context not yet implemented");
    EXPECT_EQ(manager.useContext(7).message, "Error using context.\n  - Main rendering context is invalid");
    // After the main context is released, using key 0 reports that none is available.
    EXPECT_FALSE(manager.releaseContext(0).isError);
    EXPECT_EQ(manager.useContext(0).message,
              "Error using context.\n  - No OpenCL context available for the main thread. Called "
              "pylon::ContextManager::requestContext before?");

    // Replacing the fake's device with a default one makes the main-thread path fail with
    // createFromOpenGl's Invalid device text.
    openGl.device = pylon::DeviceContext();
    EXPECT_EQ(manager.requestContext(0).message,
              "OpenCL context creation failed (2) for the main thread.\n  - Invalid device");

    // checkOpenGlDevice succeeds only for a device that the Gpu's OpenGL device manager can find.
    EXPECT_EQ(manager.checkOpenGlDevice(pylon::OpenGlDeviceContext()).message,
              "Error creating OpenCL context for OpenGL device: no such device\n  - DeviceManager: "
              "device not found");
    pylon::OpenGlDeviceContext known;
    ASSERT_FALSE(gpu.addOpenGlDevice(known).isError);
    EXPECT_FALSE(manager.checkOpenGlDevice(known).isError);

    // Once the custom OpenGL manager is reset, requestContext throws rather than returning an
    // error.
    gpu.resetCustomContextManager();
    EXPECT_EQ(thrownText([&] { manager.requestContext(3); }),
              "internal error: OpenGL context manager is null");
}

}  // namespace
