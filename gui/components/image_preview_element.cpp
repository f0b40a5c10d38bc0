/*
 * Builds one list row for a clip or look preview: a thumbnail image beside a column of titles and
 * values, or an error message or a busy notice in its place. A worker thread delivers results
 * through setImage, setImageWithCaptions, setImageWithKeys or setError. Each of these takes the
 * element's mutex, drops results for a path other than the one last asked for, queues the texture
 * in incoming_, and rebuilds the caption rows and column widths. draw, on the GUI thread, then
 * scales the newest queued texture to the thumbnail height and lays out the rows. width() predicts
 * that same layout before any scaling has happened. Mouse movement across the thumbnail turns into
 * a frame request for scrubbing.
 */
#include "clipio/container/mxf_container.h"
#include "gpu/scoped_guards.h"
#include "gui/components/folder_reader.h"
#include "gui/components/image_preview.h"
#include "gui/core/font.h"
#include "gui/core/kelm_resource.h"
#include "gui/core/png_image.h"
#include "gui/core/window.h"
#include "rawheader/header_timecode.h"

#include <GL/glew.h>

#include <algorithm>
#include <cctype>
#include <locale>
#include <sstream>

namespace GuiComponents {

namespace {

// Header fields the captions read (little-endian, 32-bit).
constexpr size_t kWhiteBalanceOffset = 92;
constexpr size_t kExposureIndexOffset = 116;
constexpr size_t kFrameRateOffset = 420;  // thousandths of a frame per second
constexpr size_t kTimecodeOffset = 424;   // BCD: hours, minutes, seconds, frames

// Used as equal red, green and blue levels, so value text and titles are drawn in grey.
constexpr uint8_t kText = 215;
constexpr uint8_t kTitle = 145;
constexpr uint8_t kBlueR = 0, kBlueG = 151, kBlueB = 242;

// Returns the text after the last '/': "a/b/c.mxf" gives "c.mxf", a path with no slash comes back
// whole, and a trailing slash gives "".
std::string fileNameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns null when there is no window object or it has no window, and callers then skip text
// measuring or drawing.
Gui::Font* fontOf(Gui::Object* window, bool italic) {
    Gui::Window* w = window != nullptr ? window->window() : nullptr;
    if (w == nullptr) return nullptr;
    return italic ? w->italicFont() : w->defaultFont();
}

// The clip-kind icon by the path's last three characters.
Gui::Png* badgeFor(Gui::Object* window, const std::string& path) {
    // Returns null unless the window's resources are a KelmResource registry and the path has at
    // least three characters.
    Gui::Window* w = window != nullptr ? window->window() : nullptr;
    auto* registry = w != nullptr ? dynamic_cast<Gui::KelmResource*>(w->resources()) : nullptr;
    if (registry == nullptr || path.size() < 3) return nullptr;
    std::string kind = path.substr(path.size() - 3);
    // Lowercased, so "CLIP.MXF" and "clip.mxf" pick the same icon.
    std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::tolower(c); });
    // An MXF path is opened to read its essence type: a type of 4 picks the ProResClip image, and
    // anything else picks KelmrawClip.
    if (kind == "mxf") {
        bool proRes = false;
        try {
            const QuietMxfProbe quiet;
            KelmFileIO::MxfContainer clip(path, nullptr);
            proRes = clip.essenceType() == 4;
        } catch (const ErrorValue&) {
            // A clip that does not open keeps the camera-raw icon.
        }
        return registry->image(proRes ? "ProResClip" : "KelmrawClip");
    }
    if (kind == "mov") return registry->image("ProResClip");
    if (kind == "krf") return registry->image("KelmrawClip");
    // Any other ending gets no icon.
    return nullptr;
}

// The width of a frame scaled to the thumbnail's height, keeping its aspect ratio.
int32_t scaledWidth(const pylon::Texture& frame) {
    if (!frame.isValid() || frame.getHeight() <= 0) return 0;
    // The product is taken in 64 bits so that wide frames cannot overflow. Integer division
    // truncates, and the clamp keeps the result between 1 and 16384 pixels.
    const int64_t width = int64_t{frame.getWidth()} * ImagePreviewElement::kThumbnailHeight / frame.getHeight();
    return static_cast<int32_t>(std::clamp<int64_t>(width, 1, 16384));
}

std::string frameRateText(uint32_t thousandths) {
    std::ostringstream text;
    // The classic locale keeps '.' as the decimal separator whatever the user's locale, so 23976
    // prints as "23.976 FPS" and 29970 as "29.97 FPS".
    text.imbue(std::locale::classic());
    text << thousandths / 1000.0 << " FPS";
    return text.str();
}

// The clip's length as a timecode at 24 frames per second; "---" without a frame rate.
std::string durationText(int frameCount, uint32_t thousandths) {
    if (thousandths == 0) return "---";
    // Converts the clip's real length in seconds into frames at 24 per second. For example, 48
    // frames at 24000 give 48 and 48 frames at 48000 give 24, which is one second either way.
    const double frames = frameCount / (thousandths / 1000.0) * 24.0;
    // Lengths too large for an int are clamped to its maximum instead of overflowing the cast.
    const int whole = frames >= 2147483647.0 ? 2147483647 : static_cast<int>(frames);
    return bcdTimecodeToText(framesToBcdTimecode(whole, 24));
}

}  // namespace

// ---- the interface ----

ImagePreviewInterface::ImagePreviewInterface(ImagePreviewThread* thread) : thread_(thread) {
    // Registering gives this element a ticket, and the worker serves only requests that carry that
    // ticket.
    if (thread_ != nullptr) thread_->attach(this);
}

ImagePreviewInterface::~ImagePreviewInterface() {
    if (thread_ != nullptr) thread_->detach(this);
}

// Resetting requestedFrame_ to -1 lets the next setFrameIndex through for any frame. The request
// posted here carries frame -1, which the worker resolves to the middle frame of a sequence.
void ImagePreviewInterface::setPath(const std::string& path) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        path_ = path;
        requestedFrame_ = -1;
    }
    if (thread_ == nullptr) return;
    pending_ = true;
    requestPreview(thread_, path, this);
}

void ImagePreviewInterface::setFrameIndex(int frame) {
    std::string path;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Asking again for the frame already requested posts nothing, so small mouse moves inside
        // one frame's span do not flood the queue.
        if (frame == requestedFrame_) return;
        requestedFrame_ = frame;
        // The path is copied while the lock is held, and the request is posted after the lock has
        // been released.
        path = path_;
    }
    if (thread_ == nullptr) return;
    pending_ = true;
    requestFrame(thread_, path, frame, this);
}

std::string ImagePreviewInterface::path() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

int ImagePreviewInterface::requestedFrame() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestedFrame_;
}

// The interface ignores these deliveries; ImagePreviewElement gives them bodies.
void ImagePreviewInterface::setImageWithKeys(const std::string&, int, int, pylon::Texture&,
                                             const std::vector<std::string>&, const std::vector<std::string>&,
                                             const FrameMetadata&, const std::map<std::string, std::string>&) {}

void ImagePreviewInterface::setImageWithCaptions(const std::string&, int, int, pylon::Texture&,
                                                 const std::vector<std::string>&, const std::vector<std::string>&) {}

// ---- the element ----

ImagePreviewElement::ImagePreviewElement(Gui::Object* window, ImagePreviewThread* thread, bool look)
        : ImagePreviewInterface(thread),
          window_(window),
          texture_(window != nullptr ? window->gpu() : nullptr),
          look_(look) {}

// Detaching here waits until the worker is no longer delivering to this object. After that, reset
// and the member destructors cannot race a delivery.
ImagePreviewElement::~ImagePreviewElement() {
    // Before the members go: the worker may be delivering to this element right now.
    if (thread_ != nullptr) thread_->detach(this);
    reset();
}

// frameCount_ becomes 1 so mouseMoveEvent stops scrubbing, and resetTexture_ makes the next draw
// drop the shown thumbnail. This runs from the worker's stop and from cancelPreviews as well as
// from the destructor.
void ImagePreviewElement::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    path_.clear();
    frame_ = 0;
    frameCount_ = 1;
    requestedFrame_ = -1;
    resetTexture_ = true;
    pending_ = false;
    metadata_.reset();
    titles_.clear();
    values_.clear();
    hasResult_ = false;
}

bool ImagePreviewElement::isLate(const std::string& path) const {
    // A result for a clip asked for before the one in place now: the element keeps the path
    // last asked for, and that request's result follows.
    return !path_.empty() && path != path_;
}

// Caller must hold mutex_. The texture is only queued: draw scales it on the GUI thread. The badge
// is cleared, so only setImage shows one.
bool ImagePreviewElement::beginDelivery(const std::string& path, int frame, int frameCount,
                                        pylon::Texture& texture) {
    if (isLate(path)) return false;
    path_ = path;
    frame_ = frame;
    frameCount_ = frameCount;
    resetTexture_ = false;
    incoming_.push_back(texture);
    titles_.clear();
    values_.clear();
    titleWidth_ = 0;
    valueWidth_ = 0;
    badge_ = nullptr;
    return true;
}

// Caller must hold mutex_. The column widths are the widest title and widest value measured with
// the default font, and they stay 0 when there is no font.
void ImagePreviewElement::addRow(const std::string& title, const std::string& value) {
    titles_.push_back(title);
    values_.push_back(value);
    if (Gui::Font* font = fontOf(window_, false)) {
        titleWidth_ = std::max(titleWidth_, font->textWidth(title));
        valueWidth_ = std::max(valueWidth_, font->textWidth(value));
    }
}

// Clearing error_ lets draw show the new thumbnail and rows instead of an earlier failure message.
void ImagePreviewElement::finishDelivery() {
    error_ = ErrorValue();
    hasResult_ = true;
    pending_ = false;
}

void ImagePreviewElement::setImage(const std::string& path, int frame, int frameCount, pylon::Texture& texture,
                                   const FrameMetadata& metadata) {
    // The icon lookup can open an MXF clip, so it is done before the mutex is taken. Looks get no
    // icon.
    Gui::Png* badge = look_ ? nullptr : badgeFor(window_, path);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!beginDelivery(path, frame, frameCount, texture)) return;
        metadata_ = std::make_unique<FrameMetadata>(metadata);
        // A look shows only its name row; clips add frame rate, exposure, white balance, duration
        // and start timecode read from the raw header.
        addRow(look_ ? "Look" : "Clip Name", fileNameOf(path));
        if (!look_) {
            badge_ = badge;
            const KelmrawHeader& header = metadata.header();
            const uint32_t rate = header.u32(kFrameRateOffset);
            addRow("Framerate", frameRateText(rate));
            addRow("Exposure Index", std::to_string(header.u32(kExposureIndexOffset)) + " ASA");
            addRow("White Balance", std::to_string(header.u32(kWhiteBalanceOffset)) + " K");
            addRow("Duration", durationText(frameCount, rate));
            addRow("Timecode IN", bcdTimecodeToText(header.u32(kTimecodeOffset)));
        }
        finishDelivery();
    }
    if (window_ != nullptr) window_->update();
}

void ImagePreviewElement::setImageWithCaptions(const std::string& path, int frame, int frameCount,
                                               pylon::Texture& texture, const std::vector<std::string>& titles,
                                               const std::vector<std::string>& values) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A size mismatch records an error without checking whether the result is late, and it
        // leaves pending_ as it was.
        if (titles.size() != values.size()) {
            error_ = ErrorValue("Error assigning Meta Data. Titles and values must be vectors of the same size.");
            hasResult_ = false;
            return;
        }
        if (!beginDelivery(path, frame, frameCount, texture)) return;
        addRow(look_ ? "Look" : "Clip Name", fileNameOf(path));
        // Rows follow the name row in the given order, so titles[i] always pairs with values[i].
        for (size_t i = 0; i < titles.size(); ++i) addRow(titles[i], values[i]);
        finishDelivery();
    }
    if (window_ != nullptr) window_->update();
}

void ImagePreviewElement::setImageWithKeys(const std::string& path, int frame, int frameCount,
                                           pylon::Texture& texture, const std::vector<std::string>& titles,
                                           const std::vector<std::string>& values, const FrameMetadata& metadata,
                                           const std::map<std::string, std::string>& keys) {
    auto key = [&keys](const char* name) {
        const auto found = keys.find(name);
        return found != keys.end() ? found->second : std::string();
    };
    auto orNone = [](const std::string& value) { return value.empty() ? std::string("none") : value; };
    // The look name falls back to the second key when the first one is missing or empty.
    std::string lookName = key("com.kelm.camera.look.name");
    if (lookName.empty()) lookName = key("com.kelm.camera.LookFileActive");
    const std::string exposure = key("com.kelm.camera.ExposureIndexAsa");
    const std::string balance = key("com.kelm.camera.WhiteBalanceKelvin");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!beginDelivery(path, frame, frameCount, texture)) return;
        metadata_ = std::make_unique<FrameMetadata>(metadata);
        // Looks skip the clip name row. Missing look, exposure or white balance values show as
        // "none", which draw renders in italics.
        if (!look_) addRow("Clip Name", fileNameOf(path));
        addRow("Look", orNone(lookName));
        addRow("Exposure Index", exposure.empty() ? "none" : exposure + " ASA");
        addRow("White Balance", balance.empty() ? "none" : balance + " K");
        // Only complete pairs become rows, so any extra titles or values are dropped.
        const size_t pairs = std::min(titles.size(), values.size());
        for (size_t i = 0; i < pairs; ++i) addRow(titles[i], values[i]);
        finishDelivery();
    }
    if (window_ != nullptr) window_->update();
}

void ImagePreviewElement::setError(const std::string& path, const ErrorValue& error) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A failure for a superseded path is dropped, just as a late image is.
        if (isLate(path)) return;
        error_ = error;
        hasResult_ = true;
        pending_ = false;
    }
    if (window_ != nullptr) window_->update();
}

void ImagePreviewElement::thumbnailSize(int& width, int& height) const {
    width = texture_.isValid() ? texture_.getWidth() : 0;
    height = texture_.isValid() ? texture_.getHeight() : 0;
}

// Caller must hold mutex_. Predicts the size the next draw will give: 0×0 after a reset, the
// scaled width of the newest queued texture, or the current thumbnail's size.
void ImagePreviewElement::comingThumbnailSize(int& width, int& height) const {
    if (resetTexture_) {
        width = height = 0;
    } else if (!incoming_.empty()) {
        width = scaledWidth(incoming_.back());
        // An unusable queued texture predicts 0×0, matching the empty texture that draw would make
        // for it.
        height = width > 0 ? kThumbnailHeight : 0;
    } else {
        thumbnailSize(width, height);
    }
}

// Returns the right edge of what was drawn, relative to x. It returns 0 for an error, the busy
// notice, or no font.
int ImagePreviewElement::draw(int x, int y, int width, int rowHeight, bool selected) {
    Gui::Font* font = fontOf(window_, false);
    Gui::Font* italic = fontOf(window_, true);
    pylon::scoped_attrib attributes(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    GLfloat colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glGetFloatv(GL_CURRENT_COLOR, colour);
    // The caller's current alpha is reused for the image, outline and badge, so the row fades
    // along with its surroundings.
    const float alpha = colour[3];
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (resetTexture_) {
            texture_ = pylon::Texture(window_ != nullptr ? window_->gpu() : nullptr);
            incoming_.clear();
            resetTexture_ = false;
        } else if (!incoming_.empty()) {
            pylon::Texture& last = incoming_.back();
            if (last.isValid() && last.getHeight() > 0) {
                pylon::scoped_attrib scaling(GL_CURRENT_BIT | GL_COLOR_BUFFER_BIT);
                glDisable(GL_BLEND);
                glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
                texture_ = last.scaleTo(scaledWidth(last), kThumbnailHeight);
            } else {
                texture_ = pylon::Texture(window_ != nullptr ? window_->gpu() : nullptr);
            }
            incoming_.clear();
        }
    }
    pylon::scoped_matrix matrix;
    glTranslated(x, y, 0.0);
    // Any texture swap has already been done by this point, so even a draw without a font consumes
    // the queued texture.
    if (font == nullptr) return 0;
    const int size = font->size();

    std::lock_guard<std::mutex> lock(mutex_);
    if (error_.isError) {
        std::vector<std::string> lines;
        std::istringstream text(error_.message);
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        // Lines are spaced 1.5 font sizes apart and centred in the row. For example, size 12 with
        // two lines in a 60 pixel row gives a step of 18 and a top of 12.
        const int step = size * 3 / 2;
        const int top = (rowHeight - static_cast<int>(lines.size()) * step) / 2;
        for (size_t i = 0; i < lines.size(); ++i)
            font->drawText(0, top + static_cast<int>(i) * step, lines[i], kText, kText, kText);
        return 0;
    }
    int w = 0;
    int h = 0;
    thumbnailSize(w, h);
    // The busy notice shows only while there is no thumbnail yet. A re-render keeps showing the
    // previous image.
    if (busy_ && w == 0) {
        font->drawText(0, (rowHeight - size) / 2, "Generating Preview ...", kText, kText, kText);
        return 0;
    }
    // Centres the thumbnail vertically in the row, and the caption block below is centred on that
    // same range.
    const int top = (rowHeight - h) / 2;
    if (w > 0) {
        glColor4f(1.0f, 1.0f, 1.0f, alpha);
        {
            pylon::scoped_matrix at;
            glTranslated(0.0, top, 0.0);
            texture_.render(0, 2, 0, 0);
        }
        if (selected) {
            pylon::scoped_attrib lines(GL_ENABLE_BIT | GL_CURRENT_BIT);
            glDisable(GL_TEXTURE_2D);
            glDisable(GL_TEXTURE_RECTANGLE);
            glColor4f(kBlueR / 255.0f, kBlueG / 255.0f, kBlueB / 255.0f, alpha);
            glBegin(GL_LINE_LOOP);
            // The selection outline sits one pixel outside the image on every side.
            glVertex2i(0, top - 1);
            glVertex2i(0, top + h + 1);
            glVertex2i(w + 1, top + h + 1);
            glVertex2i(w + 1, top - 1);
            glEnd();
        }
    }
    // With no rows only the file name is drawn, at the row's left edge.
    if (titles_.empty()) {
        font->drawText(0, (rowHeight - size) / 2, fileNameOf(path_), kText, kText, kText);
        return w;
    }
    const int x0 = w + 28;
    const int rows = static_cast<int>(titles_.size());
    // Rows are size+4 pixels tall and the block is centred on the thumbnail. For example, h 90,
    // size 12 and 5 rows give top + 5 + 2.
    const int rowTop = top + (h - (size + 4) * rows) / 2 + 2;
    // The title column is drawn only if the whole layout fits in the width left after x; otherwise
    // the values move left to where the titles would begin.
    const bool withTitles = valueWidth_ + titleWidth_ + x0 + 14 < width - x;
    const int valuesX = withTitles ? x0 + titleWidth_ + 14 : x0;
    const uint8_t titleGrey = selected ? 0 : kTitle;
    for (int k = 0; k < rows; ++k) {
        const int rowY = rowTop + k * (size + 4);
        const std::string& title = titles_[static_cast<size_t>(k)];
        if (withTitles) {
            // Titles are right-aligned against the widest title.
            const int titleX = x0 + titleWidth_ - font->textWidth(title);
            if (selected)
                font->drawTextWithShadow(titleX, rowY, title, kBlueR, kBlueG, kBlueB);
            else
                font->drawTextWithShadow(titleX, rowY, title, titleGrey, titleGrey, titleGrey);
        }
        // A row with no matching value is treated as empty and shows an italic "---".
        const std::string& value = k < static_cast<int>(values_.size()) ? values_[static_cast<size_t>(k)] : "";
        const uint8_t r = selected ? kBlueR : kText;
        const uint8_t g = selected ? kBlueG : kText;
        const uint8_t b = selected ? kBlueB : kText;
        if (value.empty() || value == "none") {
            if (italic != nullptr) italic->drawTextWithShadow(valuesX, rowY, value.empty() ? "---" : value, r, g, b);
            continue;
        }
        if (title == "Clip Name" && badge_ != nullptr) {
            glColor4f(1.0f, 1.0f, 1.0f, alpha);
            // The icon sits 10 pixels right of the value column, on the clip name row only.
            badge_->drawAt(valuesX + valueWidth_ + 10, rowY - 1);
        }
        font->drawTextWithShadow(valuesX, rowY, value, r, g, b);
    }
    return valuesX + valueWidth_;
}

void ImagePreviewElement::mouseMoveEvent(int x, int) {
    int frame = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (frameCount_ <= 1 || !texture_.isValid() || texture_.getWidth() <= 0) return;
        const double fraction = std::clamp(static_cast<double>(x) / texture_.getWidth(), 0.0, 1.0);
        // Maps x across the thumbnail width onto frames 0 to frameCount_-1. For example, 100
        // frames, width 160 and x 80 give 49; x past the edge clamps to frame 99.
        frame = static_cast<int>((frameCount_ - 1) * fraction);
    }
    // The request takes the mutex itself.
    setFrameIndex(frame);
}

int ImagePreviewElement::width() {
    std::lock_guard<std::mutex> lock(mutex_);
    int w = 0;
    int h = 0;
    comingThumbnailSize(w, h);
    // Uses the same gaps as draw (28 after the image, 14 between the columns), and the coming size
    // lets layout be known before draw scales the texture.
    return titles_.empty() ? w : w + 28 + titleWidth_ + 14 + valueWidth_;
}

// These getters return copies, so callers can read them after the lock has been released.
std::vector<std::string> ImagePreviewElement::titles() {
    std::lock_guard<std::mutex> lock(mutex_);
    return titles_;
}

std::vector<std::string> ImagePreviewElement::values() {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_;
}

ErrorValue ImagePreviewElement::error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

int ImagePreviewElement::shownFrame() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frame_;
}

int ImagePreviewElement::frameCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frameCount_;
}

int ImagePreviewElement::textureWidth() {
    std::lock_guard<std::mutex> lock(mutex_);
    return texture_.isValid() ? texture_.getWidth() : 0;
}

Gui::Png* ImagePreviewElement::badge() {
    std::lock_guard<std::mutex> lock(mutex_);
    return badge_;
}

}  // namespace GuiComponents
