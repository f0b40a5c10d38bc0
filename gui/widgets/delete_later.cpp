#include "gui/widgets/delete_later.h"

#include "gui/core/object.h"
#include "gui/core/window.h"

namespace Gui {

void deleteLater(std::unique_ptr<Object> object) {
    if (object == nullptr) return;
    Window* window = object->window();
    if (window == nullptr) return;  // no event to wait for: deleted here
    Object* target = object.release();
    // The connection ends with the object: it tells whether the object still lives when the
    // posted function runs.
    boost::signals2::connection alive = target->connectDestroyed([](Object*) {});
    window->postToGuiThread([target, alive]() {
        if (!alive.connected()) return;
        alive.disconnect();
        delete target;
    });
}

}  // namespace Gui
