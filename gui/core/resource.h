// The registry of the GUI's built-in resources: named records of image and font files that
// are compiled into the program.
//
// Gui::Resource maps names (compared byte-wise, case-sensitively) to entry records that it
// owns; a name that is not registered yields null and nothing is reported. A derived
// registry fills the map in its constructor with addEntry and turns the records into
// objects of the tree in load(), under the parent it is given. The bytes an entry points to
// belong to the program and are never freed. The registry has no lock: build, look up and
// destroy it on the GUI thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace Gui {

class Object;

// One registered resource.
struct ResourceEntry {
    std::string name;                     // registry key, e.g. "ButtonImage"
    std::string type;                     // the class load() makes: "Gui::Png" or "Gui::Font"
    std::string parameter;                // a font's point size as decimal text; empty for images
    std::string sourceHeader;             // the header declaring the class; informational only
    const unsigned char* data = nullptr;  // the whole file, part of the program
    int32_t size = 0;                     // bytes at data
};

class Resource {
public:
    Resource() = default;
    // Destroys the entry records (never the bytes they point to).
    virtual ~Resource();
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;

    // Makes the registry's objects as children of parent; the base makes none.
    virtual void load(Object* parent);

    // The record registered under name, or null.
    ResourceEntry* resource(const std::string& name) const;

protected:
    // Registers a record under its name, replacing an earlier record of that name.
    void addEntry(ResourceEntry entry);

    std::map<std::string, std::unique_ptr<ResourceEntry>> entries;
};

}  // namespace Gui
