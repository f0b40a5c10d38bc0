// Preview rows of the browser panels and the thread that renders their thumbnails.
//
// GuiComponents::ImagePreviewInterface is what the thread delivers to: a path and a requested
// frame, a pending flag (a request is outstanding) and a busy flag (the worker is on it).
// GuiComponents::ImagePreviewElement draws one clip row in preview mode: a thumbnail 90
// pixels high of one frame, with captions beside it (clip name, frame rate, exposure index,
// white balance, duration, timecode in; only the name under "Look" for a look file), and
// scrubs through a sequence's frames as the pointer moves across the thumbnail.
//
// GuiComponents::ImagePreviewThread is a message-loop thread with one worker and an OpenGL
// context of its own that shares the main context's objects. Thumbnail requests (type 0)
// keep their order at the back of the queue; a frame request (type 1) goes to the front and
// replaces every frame request still queued, so scrubbing decodes only the newest position.
// The worker picks the frame (the middle one of a sequence unless a frame was asked for),
// has decodeFrame (pure: a subclass supplies the decoder) make a texture and fill the frame
// header, finishes its GL work and hands both to the element, or hands it the failure
// ("Thumbnail generation failed." in front of the reason). An element drops a result or a
// failure that comes late, for a clip other than the one it was asked for last.
//
// Lifetimes: a thread outlives the elements made on it; an element with a null thread asks
// for nothing and shows its file name. An element registers with its thread; when it goes,
// its queued requests are withdrawn and it waits only while the worker is delivering to it,
// so the worker never touches a deleted element and no destructor waits on a request that
// nobody serves. Stopping the thread (or destroying it) resets the elements whose requests
// were still queued, as cancelPreviews does for thumbnails.
//
// Threads: draw, mouseMoveEvent, setPath, setFrameIndex, reset and the requests run on the
// GUI thread; setBusy, setImage and setError on the worker. The interface's mutex guards the
// path and the frame asked for (both threads write them), and the element's textures,
// captions, error and frame header.
//
// A class that supplies decodeFrame stops the worker in its own destructor (stop()): the
// base's destructor runs after the decoder is gone.
#pragma once

#include "foundation/error_value.h"
#include "gpu/texture.h"
#include "gui/core/thread.h"
#include "rawheader/frame_metadata.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Gui {
class Object;
class Png;
}  // namespace Gui

namespace GuiComponents {

class ImagePreviewThread;

class ImagePreviewInterface {
public:
    // Registers with the thread when there is one.
    explicit ImagePreviewInterface(ImagePreviewThread* thread);
    // Withdraws the element's queued requests and waits while the worker delivers to it.
    virtual ~ImagePreviewInterface();
    ImagePreviewInterface(const ImagePreviewInterface&) = delete;
    ImagePreviewInterface& operator=(const ImagePreviewInterface&) = delete;

    // Asks for the thumbnail of the clip at path (its middle frame).
    virtual void setPath(const std::string& path);
    // Asks for frame f of the clip, when it differs from the frame asked for last.
    virtual void setFrameIndex(int frame);
    virtual void reset() = 0;
    // Captions from metadata keys: "Clip Name" (not for a look) and "Look" from
    // "com.kelm.camera.look.name" (else "com.kelm.camera.LookFileActive"), "Exposure Index"
    // from "com.kelm.camera.ExposureIndexAsa" and "White Balance" from
    // "com.kelm.camera.WhiteBalanceKelvin"; a missing or empty value reads "none". Further
    // titles and values are appended as pairs. Nothing in the interface itself.
    virtual void setImageWithKeys(const std::string& path, int frame, int frameCount, pylon::Texture& texture,
                                  const std::vector<std::string>& titles, const std::vector<std::string>& values,
                                  const FrameMetadata& metadata, const std::map<std::string, std::string>& keys);
    // The image with captions given as titles and values of equal counts. Nothing in the
    // interface itself.
    virtual void setImageWithCaptions(const std::string& path, int frame, int frameCount, pylon::Texture& texture,
                                      const std::vector<std::string>& titles, const std::vector<std::string>& values);
    virtual void setImage(const std::string& path, int frame, int frameCount, pylon::Texture& texture,
                          const FrameMetadata& metadata) = 0;
    // The failure of the request for the clip at path.
    virtual void setError(const std::string& path, const ErrorValue& error) = 0;
    virtual bool acceptsImages() = 0;
    virtual bool isBusy() const { return busy_; }
    virtual void setBusy(bool busy) { busy_ = busy; }

    bool isPending() const { return pending_; }
    // Copies taken under the mutex.
    std::string path() const;
    int requestedFrame() const;
    ImagePreviewThread* thread() const { return thread_; }

protected:
    ImagePreviewThread* thread_;  // not owned
    mutable std::mutex mutex_;
    std::string path_;         // under mutex_
    int requestedFrame_ = -1;  // under mutex_
    std::atomic<bool> pending_{false};
    std::atomic<bool> busy_{false};
};

class ImagePreviewElement : public ImagePreviewInterface {
public:
    static constexpr int32_t kThumbnailHeight = 90;

    // window gives the fonts, the GPU, the badges and the redraws; thread may be null.
    ImagePreviewElement(Gui::Object* window, ImagePreviewThread* thread, bool look);
    ~ImagePreviewElement() override;

    void reset() override;
    void setImageWithKeys(const std::string& path, int frame, int frameCount, pylon::Texture& texture,
                          const std::vector<std::string>& titles, const std::vector<std::string>& values,
                          const FrameMetadata& metadata, const std::map<std::string, std::string>& keys) override;
    void setImageWithCaptions(const std::string& path, int frame, int frameCount, pylon::Texture& texture,
                              const std::vector<std::string>& titles, const std::vector<std::string>& values) override;
    void setImage(const std::string& path, int frame, int frameCount, pylon::Texture& texture,
                  const FrameMetadata& metadata) override;
    void setError(const std::string& path, const ErrorValue& error) override;
    bool acceptsImages() override { return true; }

    // Draws the row with its top left at (x, y) in the current model-view; returns the width
    // used from x.
    int draw(int x, int y, int width, int rowHeight, bool selected);
    // Scrubbing: x relative to the thumbnail's left edge picks the frame; nothing without a
    // thumbnail or for a single frame.
    void mouseMoveEvent(int x, int y);
    bool hasResult() const { return hasResult_; }
    // The width draw would use.
    int width();

    // What the row shows, for tests and diagnostics (copies taken under the mutex).
    std::vector<std::string> titles();
    std::vector<std::string> values();
    ErrorValue error();
    int shownFrame();
    int frameCount();
    int textureWidth();
    Gui::Png* badge();

private:
    // Whether a delivery for path comes late: a clip was asked for since (path_ is another
    // one). Under the mutex.
    bool isLate(const std::string& path) const;
    // Steps shared by the deliveries: path, frame and count stored, the texture queued,
    // captions emptied; false, nothing changed, for a late delivery (isLate). Under the mutex.
    bool beginDelivery(const std::string& path, int frame, int frameCount, pylon::Texture& texture);
    void addRow(const std::string& title, const std::string& value);
    void finishDelivery();
    // The thumbnail's width and height (0 without one).
    void thumbnailSize(int& width, int& height) const;
    // The same for the frame the next draw will show.
    void comingThumbnailSize(int& width, int& height) const;

    Gui::Object* window_;  // not owned
    pylon::Texture texture_;
    std::vector<pylon::Texture> incoming_;
    ErrorValue error_;
    int frame_ = 0;
    int frameCount_ = 1;
    bool look_;
    bool resetTexture_ = false;
    std::atomic<bool> hasResult_{false};
    std::unique_ptr<FrameMetadata> metadata_;
    std::vector<std::string> titles_;
    int titleWidth_ = 0;
    std::vector<std::string> values_;
    int valueWidth_ = 0;
    Gui::Png* badge_ = nullptr;  // the window's, not owned
};

class ImagePreviewThread : public Gui::MessageLoopThread {
public:
    enum RequestType : int32_t { ThumbnailRequest = 0, FrameRequest = 1 };

    class QueueElement : public Gui::Thread::Message {
    public:
        QueueElement(int32_t type, const std::string& path, int frame, ImagePreviewInterface* target, uint64_t ticket)
                : Message(type), path(path), frame(frame), target(target), ticket(ticket) {}

        std::string path;
        int frame;                      // -1: the thumbnail frame
        ImagePreviewInterface* target;  // not owned
        uint64_t ticket;                // the target's registration
    };

    // A thread of one worker named "ImagePreview", with an OpenGL context of its own from
    // the owner's GPU; a context that cannot be made throws its ErrorValue.
    explicit ImagePreviewThread(Gui::Object* owner);
    // Stops the worker (when the subclass has not) and releases the context.
    ~ImagePreviewThread() override;

    // Resets the elements whose requests are still queued, then stops the worker.
    void stop();

    // The frames a '#' pattern names (1 for a plain file name).
    virtual int frameCount(const std::string& pattern);
    // Decodes the frame into a texture and fills the frame header; an invalid texture or a
    // thrown ErrorValue is a failure.
    virtual pylon::Texture decodeFrame(const std::string& path, const std::string& frameName, int frame,
                                       FrameMetadata& metadata) = 0;
    virtual void renderThumbnail(const std::string& path, const std::string& frameName, int frame, int frameCount,
                                 ImagePreviewInterface* target);

    // The element's registration: requests carry it; a request of an element that went
    // meanwhile is dropped.
    uint64_t attach(ImagePreviewInterface* target);
    // Withdraws the element's queued requests and waits while the worker delivers to it.
    void detach(ImagePreviewInterface* target);
    uint64_t ticketOf(ImagePreviewInterface* target);

    Gui::Object* owner() const { return owner_; }

protected:
    void onStart() override;
    void handleMessage(Gui::Thread::MessagePtr message, int threadIndex) override;

private:
    // Makes the thread's context current on the calling thread; throws its error.
    void useOwnContext();

    Gui::Object* owner_;  // not owned
    std::mutex deliveryMutex_;
    std::condition_variable deliveryDone_;
    std::map<ImagePreviewInterface*, uint64_t> attached_;
    uint64_t nextTicket_ = 1;
    ImagePreviewInterface* current_ = nullptr;
};

// Posts a thumbnail request at the back of the queue.
void requestPreview(ImagePreviewThread* thread, const std::string& path, ImagePreviewInterface* target);
// Removes every queued frame request and posts this one at the front.
void requestFrame(ImagePreviewThread* thread, const std::string& path, int frame, ImagePreviewInterface* target);
// Removes every queued thumbnail request and resets its element.
void cancelPreviews(ImagePreviewThread* thread);

}  // namespace GuiComponents
