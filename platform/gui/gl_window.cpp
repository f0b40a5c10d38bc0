#include "platform/gui/gl_window.h"

#include <SDL.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace platform::gui {

namespace {

struct VideoState {
    std::once_flag once;
    bool started = false;
    std::string error;
};

VideoState& videoState() {
    static VideoState state;
    return state;
}

// Share groups of the contexts made here: each context maps to the first context of its
// group. SDL does not tell which contexts share, and the rendering contexts need to know
// whether the current one belongs to the group they join.
std::mutex groupMutex;
std::map<GlContext, GlContext>& shareGroups() {
    static auto* groups = new std::map<GlContext, GlContext>;
    return *groups;
}

GlContext groupOf(GlContext context) {
    auto& groups = shareGroups();
    auto it = groups.find(context);
    return it == groups.end() ? context : it->second;
}

}  // namespace

bool startVideo(std::string& error) {
    VideoState& state = videoState();
    std::call_once(state.once, [&state] {
        const char* driver = std::getenv("SDL_VIDEODRIVER");
        if (driver == nullptr || *driver == '\0')
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            state.error = SDL_GetError();
            return;
        }
        state.started = true;
    });
    if (!state.started)
        error = state.error;
    return state.started;
}

std::string videoDriverName() {
    const char* name = SDL_GetCurrentVideoDriver();
    return name ? name : "";
}

GlWindow createHiddenGlWindow(const char* title, int width, int height, bool stereo,
                              std::string& error) {
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STEREO, stereo ? 1 : 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (window == nullptr) {
        error = SDL_GetError();
        // The contexts of later windows are made from the same global attributes.
        SDL_GL_SetAttribute(SDL_GL_STEREO, 0);
    }
    return window;
}

void destroyWindow(GlWindow window) {
    if (window != nullptr)
        SDL_DestroyWindow(static_cast<SDL_Window*>(window));
}

GlContext createGlContext(GlWindow window, GlContext share, bool borrowShare, std::string& error) {
    // The share attribute is global to SDL: one creation at a time.
    static std::mutex creationMutex;
    std::lock_guard<std::mutex> creationLock(creationMutex);
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    auto* target = static_cast<SDL_Window*>(window);

    if (share != nullptr) {
        bool groupCurrent = false;
        {
            std::lock_guard<std::mutex> lock(groupMutex);
            groupCurrent = previous != nullptr && groupOf(previous) == groupOf(share);
        }
        if (!groupCurrent) {
            if (!borrowShare) {
                error = "no context of the share group is current on this thread";
                return nullptr;
            }
            if (SDL_GL_MakeCurrent(target, share) != 0) {
                error = SDL_GetError();
                return nullptr;
            }
        }
    }

    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, share != nullptr ? 1 : 0);
    SDL_GLContext context = SDL_GL_CreateContext(target);
    if (context == nullptr)
        error = SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);

    // SDL makes the new context current; the callers expect the thread's context unchanged.
    if (previous != nullptr)
        SDL_GL_MakeCurrent(previousWindow, previous);
    else
        SDL_GL_MakeCurrent(nullptr, nullptr);

    if (context != nullptr) {
        std::lock_guard<std::mutex> lock(groupMutex);
        shareGroups()[context] = share != nullptr ? groupOf(share) : context;
    }
    return context;
}

bool sameShareGroup(GlContext a, GlContext b) {
    if (a == nullptr || b == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(groupMutex);
    return groupOf(a) == groupOf(b);
}

bool makeCurrent(GlWindow window, GlContext context, std::string& error) {
    if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window), context) != 0) {
        error = SDL_GetError();
        return false;
    }
    return true;
}

void deleteGlContext(GlContext context) {
    if (context == nullptr)
        return;
    SDL_GL_DeleteContext(context);
    std::lock_guard<std::mutex> lock(groupMutex);
    auto& groups = shareGroups();
    GlContext root = groupOf(context);
    groups.erase(context);
    // The group keeps its name while other members live: move it to one of them.
    if (root == context) {
        GlContext next = nullptr;
        for (auto& [member, group] : groups) {
            if (group == context) {
                if (next == nullptr)
                    next = member;
                group = next;
            }
        }
    }
}

GlContext currentGlContext() {
    return SDL_GL_GetCurrentContext();
}

GlWindow currentGlWindow() {
    return SDL_GL_GetCurrentWindow();
}

void glThreadCleanup() {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_TLSCleanup();
}

uint32_t currentThreadId() {
    // Asked before every paint: one system call per thread, not per call.
    thread_local const uint32_t id = static_cast<uint32_t>(syscall(SYS_gettid));
    return id;
}

std::string lastErrorText() {
    const char* text = SDL_GetError();
    return text ? text : "";
}

}  // namespace platform::gui
