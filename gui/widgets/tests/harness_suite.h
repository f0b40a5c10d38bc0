// One harness window for a whole test suite (building it loads every resource), with HOME
// in a temporary folder while it lives. A suite derives from HarnessSuite and calls
// startHarness(page) in its SetUpTestSuite and stopHarness() in its TearDownTestSuite.
#pragma once

#include "foundation/tests/scoped_env.h"
#include "gui/testing/tests/harness_fixture.h"
#include "testing/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace harness_test {

class HarnessSuite : public ::testing::Test {
protected:
    static void startHarness(const std::string& page) {
        home = new fixtures::TempDir;
        env = new ScopedEnv;
        env->set("HOME", home->path().c_str());
        h = new Harness(page);
    }
    static void stopHarness() {
        delete h;
        delete env;
        delete home;
        h = nullptr;
        env = nullptr;
        home = nullptr;
    }

    static inline fixtures::TempDir* home = nullptr;
    static inline ScopedEnv* env = nullptr;
    static inline Harness* h = nullptr;
};

}  // namespace harness_test
