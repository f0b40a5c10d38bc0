// Checks shared by the colour library's tests: a call that must raise a given signal, and a
// parameter read back from an image core.
#pragma once

#include "colorscience/cic_signal.h"
#include "colorscience/no_cam_image_core.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace CameraImageCore {

template <class F>
void expectSignal(F f, int code, const char* message) {
    try {
        f();
        ADD_FAILURE() << "no signal, expected " << message;
    } catch (const CicSignal& s) {
        EXPECT_EQ(s.code, code);
        EXPECT_STREQ(s.message, message);
    }
}

inline double parameter(NoCamImageCore& core, int32_t id) {
    double v = -1;
    EXPECT_EQ(core.getParameter(id, v), 0) << id;
    return v;
}

}  // namespace CameraImageCore
