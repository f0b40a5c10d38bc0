// GlobalLocaleGuard: makes a named locale global for one scope and restores the previous one,
// for tests of values that go through streams (which take the global locale).
//
//   fixtures::GlobalLocaleGuard guard;
//   if (!guard.use(fixtures::kDecimalCommaLocale)) GTEST_SKIP() << "no de_DE.UTF-8 locale";
#pragma once

#include <locale>
#include <optional>
#include <stdexcept>

namespace fixtures {

// Whether the system has the named locale.
inline bool localeExists(const char* name) {
    try {
        std::locale probe(name);
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

class GlobalLocaleGuard {
public:
    GlobalLocaleGuard() = default;
    ~GlobalLocaleGuard() {
        if (previous_)
            std::locale::global(*previous_);
    }
    GlobalLocaleGuard(const GlobalLocaleGuard&) = delete;
    GlobalLocaleGuard& operator=(const GlobalLocaleGuard&) = delete;

    // False (and nothing changed) when the system lacks the locale.
    bool use(const char* name) {
        try {
            std::locale wanted(name);
            std::locale old = std::locale::global(wanted);
            if (!previous_)
                previous_ = old;
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }

private:
    std::optional<std::locale> previous_;
};

// The decimal-comma locale the stream tests use.
inline constexpr const char* kDecimalCommaLocale = "de_DE.UTF-8";

}  // namespace fixtures
