// Diagnostics: printed on standard error, and handed to the sink of the thread that reports
// them, while that sink is installed.
#include "foundation/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {
namespace diagnostics_test {

using Lines = std::vector<std::pair<int32_t, std::string>>;

TEST(Diagnostics, TheCallingThreadsSinkTakesThemWhileItIsInstalled) {
    Lines outer;
    Lines inner;
    testing::internal::CaptureStderr();
    foundation::printDiagnostic(4, "before\n");
    {
        const foundation::ScopedDiagnosticSink first(
            [&](int32_t level, const std::string& text) { outer.emplace_back(level, text); });
        foundation::printDiagnostic(4, "failed\n");
        {
            const foundation::ScopedDiagnosticSink second(
                [&](int32_t level, const std::string& text) { inner.emplace_back(level, text); });
            foundation::forwardDiagnostic(1, "library line\n");
            // Another thread has no sink: it only prints.
            std::thread([] { foundation::printDiagnostic(4, "elsewhere\n"); }).join();
        }
        foundation::printDiagnostic(3, "warned\n");
    }
    foundation::printDiagnostic(4, "after\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "before\nfailed\nelsewhere\nwarned\nafter\n");
    EXPECT_EQ(outer, (Lines{{4, "failed\n"}, {3, "warned\n"}}));
    EXPECT_EQ(inner, (Lines{{1, "library line\n"}}));
}

}  // namespace diagnostics_test
}  // namespace
