// Gui::KelmResource: the program's own registry of the built-in images and fonts.
//
// The constructor registers one entry per built-in resource (246, in table order); load
// turns every entry, in the same order, into a Gui::Png or Gui::Font under the given parent
// and keeps it: the registry owns these objects and deletes them, in table order, when it is
// destroyed (each leaves its parent's child list). A decoding error leaves load at once with
// the decoder's ErrorValue: the objects made so far, the failing one included, stay and are
// deleted with the registry; the later ones stay null. load and destruction need the parent's
// GL context current; everything runs on the GUI thread.
#pragma once

#include "gui/core/resource.h"
#include "gui/core/resources/builtin_resources.h"

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace Gui {

class Font;
class Png;

class KelmResource : public Resource {
public:
    // Registers the built-in table.
    KelmResource();
    ~KelmResource() override;

    void load(Object* parent) override;

    // The loaded image or font of that name; null before load, for a name not registered,
    // for an entry of the other type and for an entry load did not reach.
    Png* image(const std::string& name) const;
    Font* font(const std::string& name) const;

protected:
    // Registers the given rows instead of the built-in table (which must outlive the registry).
    KelmResource(const BuiltInResource* rows, size_t count);

private:
    struct Member {
        std::string name;
        Png* image = nullptr;  // owned
        Font* font = nullptr;  // owned
    };

    void release();
    const Member* member(const std::string& name) const;

    std::vector<Member> members;  // table order
    std::map<std::string, size_t> memberIndex;
};

}  // namespace Gui
