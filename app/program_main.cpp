#include "app/program_main.h"

#include "app/command_line.h"
#include "app/main_window.h"
#include "foundation/error_value.h"
#include "gpu/device_context.h"
#include "gui/core/application_windows.h"
#include "platform/gui/gl_window.h"

#include <boost/filesystem/path.hpp>
#include <boost/locale/generator.hpp>

#include <unistd.h>

#include <cstdlib>

#include <exception>
#include <iostream>
#include <locale>
#include <memory>
#include <stdexcept>
#include <vector>

namespace FXR {

std::string programPath;

std::string findProgramPath(const char* firstArgument) {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) break;
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        if (buffer.size() >= (1u << 20)) break;
        buffer.resize(buffer.size() * 2);
    }
    return firstArgument != nullptr ? firstArgument : "";
}

std::string applyUserLocale() {
    std::string name;
    try {
        std::locale probe("");
    } catch (const std::runtime_error&) {
        name = "C";
    }
    boost::locale::generator generator;
    std::locale user;
    try {
        user = generator(name);
    } catch (const std::exception&) {
        name = "C";
        user = generator(name);
    }
    // Numbers in the program's outputs never follow the user's locale.
    const std::locale global(user, std::locale::classic(), std::locale::numeric);
    std::locale::global(global);
    if (name == "C") {
        // Boost.Filesystem makes its first locale from the environment's name and throws for
        // one the system lacks: let it make that one while the environment names "C".
        const char* saved = std::getenv("LC_ALL");
        const std::string previous = saved != nullptr ? saved : "";
        ::setenv("LC_ALL", "C", 1);
        boost::filesystem::path::codecvt();
        if (saved != nullptr) ::setenv("LC_ALL", previous.c_str(), 1);
        else ::unsetenv("LC_ALL");
    }
    boost::filesystem::path::imbue(global);
    return name;
}

namespace {

void printUsage() { std::cout << usageText() << std::flush; }

int run(const CommandLine& line, bool& usagePrinted) {
    // 4. The application keeps its own copy of the device context.
    std::unique_ptr<Gui::ApplicationWindows> application;
    {
        pylon::OpenGlDeviceContext device;
        application = std::make_unique<Gui::ApplicationWindows>("FXR", device);
    }
    {
        // 5-6.
        MainWindow window(*application);
        window.build();
        window.show();
        window.setUtf8Strings(true);
        // 7-8.
        if (line.help) {
            printUsage();
            usagePrinted = true;
        }
        if (!line.input.empty()) window.setInputPath(line.input);
        if (!line.output.empty()) window.setOutputPath(line.output);
        if (!line.testFile.empty()) window.playGuiTest(line.testFile);
        // 9-10.
        application->run();
        std::cout << "Exit" << std::endl;
    }
    // 11. The window went first; the application writes the settings file as it goes.
    application.reset();
    return 0;
}

}  // namespace

int program_main(int argc, char** argv) {
    programPath = findProgramPath(argc > 0 ? argv[0] : nullptr);
    // The command line is read first: "--help" gives the usage also when the program cannot
    // start its window (no display), before the reason.
    const CommandLine line = walkCommandLine(std::vector<std::string>(argv, argv + argc));
    bool usagePrinted = false;
    const auto usageFirst = [&] {
        if (line.help && !usagePrinted) printUsage();
    };
    try {
        applyUserLocale();
        std::string noDisplay;
        if (!platform::gui::startVideo(noDisplay)) {
            usageFirst();
            std::cout << "ferrule needs a display to open its window: " << noDisplay << std::endl;
            return 1;
        }
        return run(line, usagePrinted);
    } catch (const ErrorValue& error) {
        usageFirst();
        std::cout << error.message << std::endl;
    } catch (const std::exception& error) {
        usageFirst();
        std::cout << error.what() << std::endl;
    }
    return 1;
}

}  // namespace FXR
