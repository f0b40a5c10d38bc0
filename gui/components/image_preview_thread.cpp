/*
 * Runs thumbnail decoding on a message-loop thread that owns an OpenGL context from its owner's
 * GPU. Elements attach and receive tickets, and requestPreview and requestFrame queue requests
 * stamped with the target's current ticket. handleMessage serves a request only if that ticket
 * still matches, marks the target as current_, resolves which frame to load, decodes it and hands
 * the texture or error back to the target. detach removes the target's queued requests and blocks
 * until current_ is no longer that target. stop and cancelPreviews reset the targets of requests
 * they drop.
 */
#include "gui/components/image_preview.h"

#include "clipio/frame_pattern.h"
#include "gpu/context_manager.h"
#include "gpu/gpu.h"
#include "gui/components/file_names.h"
#include "gui/core/object.h"

#include <GL/glew.h>

namespace GuiComponents {

namespace {

pylon::ContextManagerBase* contextsOf(Gui::Object* owner) {
    pylon::Gpu* gpu = owner != nullptr ? owner->gpu() : nullptr;
    if (gpu == nullptr) throw ErrorValue("The preview thread's owner has no GPU.");
    // Throws instead of returning null, so the callers can use the result directly.
    pylon::ContextManagerBase* contexts = gpu->getContextManager(1);
    if (contexts == nullptr) throw ErrorValue("The preview thread's owner has no OpenGL context manager.");
    return contexts;
}

}  // namespace

ImagePreviewThread::ImagePreviewThread(Gui::Object* owner) : Gui::MessageLoopThread(1), owner_(owner) {
    setName("ImagePreview");
    ErrorValue made = contextsOf(owner_)->requestContext(pylon::contextKey(this));
    if (made.isError) throw made;
}

ImagePreviewThread::~ImagePreviewThread() {
    // Stopping first means no message runs while the context is being released.
    stop();
    contextsOf(owner_)->releaseContext(pylon::contextKey(this));
}

void ImagePreviewThread::stop() {
    // Elements waiting for a request that no worker will serve get ready to ask again.
    removeMessages([](Gui::Thread::Message* message) {
        auto* element = dynamic_cast<QueueElement*>(message);
        if (element != nullptr && element->target != nullptr) element->target->reset();
        return true;
    });
    Gui::MessageLoopThread::stop();
}

void ImagePreviewThread::useOwnContext() {
    // Makes this thread's context current on the calling thread; it runs at start and again before
    // each render.
    ErrorValue used = contextsOf(owner_)->useContext(pylon::contextKey(this));
    if (used.isError) throw used;
}

void ImagePreviewThread::onStart() { useOwnContext(); }

int ImagePreviewThread::frameCount(const std::string& pattern) { return getSequenceFrameCount(pattern); }

uint64_t ImagePreviewThread::attach(ImagePreviewInterface* target) {
    std::lock_guard<std::mutex> lock(deliveryMutex_);
    const uint64_t ticket = nextTicket_++;
    // Re-attaching at the same address gets a new ticket, so requests queued for the earlier
    // object no longer match.
    attached_[target] = ticket;
    return ticket;
}

uint64_t ImagePreviewThread::ticketOf(ImagePreviewInterface* target) {
    std::lock_guard<std::mutex> lock(deliveryMutex_);
    const auto found = attached_.find(target);
    // Unattached targets get ticket 0.
    return found != attached_.end() ? found->second : 0;
}

// Erasing first stops handleMessage from picking up the target. This wait never ends if it is
// called on the worker thread during a delivery to that same target.
void ImagePreviewThread::detach(ImagePreviewInterface* target) {
    std::unique_lock<std::mutex> lock(deliveryMutex_);
    attached_.erase(target);
    removeMessages([target](Gui::Thread::Message* message) {
        auto* element = dynamic_cast<QueueElement*>(message);
        return element != nullptr && element->target == target;
    });
    deliveryDone_.wait(lock, [&] { return current_ != target; });
}

void ImagePreviewThread::handleMessage(Gui::Thread::MessagePtr message, int) {
    auto* request = dynamic_cast<QueueElement*>(message.get());
    if (request == nullptr || request->target == nullptr) return;
    ImagePreviewInterface* target = request->target;
    {
        // A request whose element went (or was made again at the same address) is dropped.
        std::lock_guard<std::mutex> lock(deliveryMutex_);
        const auto found = attached_.find(target);
        if (found == attached_.end() || found->second != request->ticket) return;
        current_ = target;
    }
    // Its destructor clears current_ and wakes detach on every way out of handleMessage, including
    // the early returns and exceptions.
    struct Done {
        ImagePreviewThread& thread;
        ~Done() {
            {
                std::lock_guard<std::mutex> lock(thread.deliveryMutex_);
                thread.current_ = nullptr;
            }
            thread.deliveryDone_.notify_all();
        }
    } done{*this};

    const std::string pattern = sequenceNameToPattern(request->path);
    target->setBusy(true);
    int frame = request->frame;
    std::string frameName = request->path;
    int count = 1;
    try {
        count = frameCount(pattern);
        if (count >= 2) {
            // Frame -1 means the middle frame: 7 frames give 3, and 100 give 49. A single file
            // keeps its own path and frame.
            if (frame == -1) frame = (count - 1) / 2;
            frameName = getSequenceFrameName(pattern, frame, true);
        }
        useOwnContext();
    } catch (ErrorValue& error) {
        // Counting, naming and context failures are delivered as errors on the target instead of
        // leaving the worker thread.
        target->setError(request->path, error.append("Thumbnail generation failed."));
        target->setBusy(false);
        return;
    }
    renderThumbnail(request->path, frameName, frame, count, target);
    target->setBusy(false);
}

void ImagePreviewThread::renderThumbnail(const std::string& path, const std::string& frameName, int frame,
                                         int frameCount, ImagePreviewInterface* target) {
    try {
        FrameMetadata metadata;
        pylon::Texture texture = decodeFrame(path, frameName, frame, metadata);
        // An invalid texture is reported through setError like any other decode failure.
        if (!texture.isValid()) throw ErrorValue("Preview image is invalid.");
        // The GUI thread samples the texture from its own context: the image must be complete.
        glFinish();
        target->setImage(path, frame, frameCount, texture, metadata);
    } catch (ErrorValue& error) {
        target->setError(path, error.append("Thumbnail generation failed."));
    }
}

void requestPreview(ImagePreviewThread* thread, const std::string& path, ImagePreviewInterface* target) {
    if (thread == nullptr) return;
    // The ticket is read when the request is posted, so a later detach or re-attach makes this
    // request stale.
    thread->post(std::make_unique<ImagePreviewThread::QueueElement>(ImagePreviewThread::ThumbnailRequest, path, -1,
                                                                    target, thread->ticketOf(target)),
                 true, true);
}

void requestFrame(ImagePreviewThread* thread, const std::string& path, int frame, ImagePreviewInterface* target) {
    if (thread == nullptr) return;
    // Removes every queued frame request, for any element, so only the newest scrub position is
    // waiting.
    thread->removeMessages(ImagePreviewThread::FrameRequest);
    thread->post(std::make_unique<ImagePreviewThread::QueueElement>(ImagePreviewThread::FrameRequest, path, frame,
                                                                    target, thread->ticketOf(target)),
                 false, true);
}

void cancelPreviews(ImagePreviewThread* thread) {
    if (thread == nullptr) return;
    // Only thumbnail requests are dropped, and their targets are reset so they can ask again;
    // queued frame requests stay.
    thread->removeMessages([](Gui::Thread::Message* message) {
        if (message->type != ImagePreviewThread::ThumbnailRequest) return false;
        auto* element = dynamic_cast<ImagePreviewThread::QueueElement*>(message);
        if (element != nullptr && element->target != nullptr) element->target->reset();
        return true;
    });
}

}  // namespace GuiComponents
