// Running work on the GUI thread.
//
// The application installs a dispatcher that hands a task to the GUI thread (over the
// window's post to the GUI thread); tests install a queue they pump themselves. While none
// is installed, runOnGuiThread runs the task at once on the calling thread.
#pragma once

#include <functional>

namespace Gui {

using GuiTask = std::function<void()>;
using GuiDispatcher = std::function<void(GuiTask)>;

// Installs the dispatcher; an empty one removes it. Any thread may call these.
void setGuiDispatcher(GuiDispatcher dispatcher);

// Hands the task to the installed dispatcher, or runs it now when none is installed. The
// dispatcher is called outside the lock that guards it, so a task may install another.
void runOnGuiThread(GuiTask task);

}  // namespace Gui
