// Gui::Settings: the application's persistent key-value store, one XML file in the user's
// home directory ("com.kelm." + application name + ".config").
//
// Keys are '.'-separated paths ("MainWindow.x"); each first segment is a top-level element of
// the file. Values are typed on access; numbers are written and read in the classic locale,
// whatever the global locale is. Every get, set and save takes one mutex, so any thread may
// use the object.
//
// The file is read once by the constructor, opened without waiting (a FIFO or device in its
// place fails at once). A file that does not load prints "Failed to load settings: " and the
// reason on standard error and leaves the settings empty. A missing file is made by the next
// save; a file that is there but did not load (unreadable, not a regular file, oversized,
// over-deep, malformed, holding a NUL byte) is kept as it is: a second line says so, and
// every save of the run fails without touching it. save() writes a temporary file beside the
// settings file and renames it over it, so a failed save leaves the old file as it was; it
// saves only over a regular file or where there is none (platform::replaceFileText).
#pragma once

#include "foundation/error_value.h"

#include <boost/property_tree/ptree_fwd.hpp>

#include <memory>
#include <mutex>
#include <string>

namespace Gui {

class Settings {
public:
    // The name is read again every time the file name is built, so it must outlive the
    // object. Prints "Using settings from '<file>'." on standard output and loads the file.
    explicit Settings(const std::string& applicationName);
    // Saves (result ignored).
    virtual ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The value at the key, or the default when the key is missing or its text does not
    // convert as a whole (white space around it aside). Booleans read "true", "false", 1
    // and 0. A string key whose element exists but is empty reads "".
    int get(const std::string& key, int defaultValue);
    unsigned int get(const std::string& key, unsigned int defaultValue);
    float get(const std::string& key, float defaultValue);
    double get(const std::string& key, double defaultValue);
    bool get(const std::string& key, bool defaultValue);
    std::string get(const std::string& key, const std::string& defaultValue);
    std::string get(const std::string& key, const char* defaultValue);

    // Stores the value at the key, creating missing levels; "Failed to set value for key %s"
    // when the value cannot be written as text.
    ErrorValue set(const std::string& key, int value);
    ErrorValue set(const std::string& key, unsigned int value);
    ErrorValue set(const std::string& key, float value);
    ErrorValue set(const std::string& key, double value);
    ErrorValue set(const std::string& key, bool value);
    ErrorValue set(const std::string& key, const std::string& value);
    ErrorValue set(const std::string& key, const char* value);

    // Writes the file. On failure (also when the file is kept, see above) prints "Faild to
    // save settings: " and the reason on standard error and returns that text as the error;
    // the settings in memory stay.
    ErrorValue save();

    // directory + "com.kelm." + application name + ".config"
    std::string fileName() const;

private:
    template <class T>
    T getValue(const std::string& key, const T& defaultValue);
    template <class T>
    ErrorValue setValue(const std::string& key, const T& value);
    void load();

    const std::string& applicationName;
    std::string directory;
    std::mutex mutex;
    // Held by pointer, so that the header needs only the tree's declaration.
    std::unique_ptr<boost::property_tree::ptree> tree;
    // The file is there but did not load: no save replaces it.
    bool keepFile = false;
};

}  // namespace Gui
