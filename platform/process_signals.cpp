/*
 * Sets SIGXFSZ to be ignored for the whole process, with an empty mask and no flags.
 */
#include "platform/process_signals.h"

#include <signal.h>

namespace platform {

void ignoreFileSizeLimitSignal() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGXFSZ, &action, nullptr);
}

}  // namespace platform
