#include "gui/widgets/delete_later.h"

#include "gui/core/object.h"
#include "gui/core/window.h"

namespace Gui {

void deleteLater(Object* object) {
    if (object == nullptr || object->window() == nullptr) return;
    // A signal disconnects its slots when it is destroyed, so the connection tells whether
    // the object still lives when the posted function runs.
    boost::signals2::connection alive = object->resized.connect([](Object&, int, int) {});
    object->window()->postToGuiThread([object, alive]() {
        if (!alive.connected()) return;
        alive.disconnect();
        delete object;
    });
}

}  // namespace Gui
