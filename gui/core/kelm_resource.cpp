/*
 * Builds a registry from a table of built-in resources and, on load, turns each entry of type
 * Gui::Png or Gui::Font into a live object under the given parent. Each row goes to the Resource
 * base through addEntry. members keeps one record per distinct name in table order, and
 * memberIndex maps each name to its position. image and font look a name up through that index and
 * return the owned pointers, which release deletes.
 */
#include "gui/core/kelm_resource.h"

#include "gui/core/font.h"
#include "gui/core/png_image.h"

#include <cstdlib>

namespace Gui {

KelmResource::KelmResource() : KelmResource(builtInResources, builtInResourceCount) {}

KelmResource::KelmResource(const BuiltInResource* rows, size_t count) {
    members.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const BuiltInResource& row = rows[i];
        ResourceEntry entry;
        entry.name = row.name;
        entry.type = row.type;
        entry.parameter = row.parameter;
        entry.sourceHeader = row.sourceHeader;
        entry.data = row.data;
        entry.size = row.size;
        addEntry(entry);
        // A name registered again replaces the earlier record; it keeps one member.
        if (memberIndex.count(entry.name) == 0) {
            memberIndex[entry.name] = members.size();
            members.push_back(Member{entry.name});
        }
    }
}

KelmResource::~KelmResource() { release(); }

void KelmResource::release() {
    for (Member& m : members) {
        // Pointers are nulled, so a release after a release deletes nothing twice. This happens
        // when a second load or the destructor follows an earlier load.
        delete m.image;
        m.image = nullptr;
        delete m.font;
        m.font = nullptr;
    }
}

void KelmResource::load(Object* parent) {
    // A second load replaces the objects of the first.
    release();
    for (Member& m : members) {
        const ResourceEntry* entry = resource(m.name);
        // Entries of any other type leave both pointers null.
        if (entry == nullptr) continue;
        if (entry->type == "Gui::Png") {
            m.image = new Png(parent);
            m.image->loadFromMemory(entry->data, entry->size, false);
            m.image->setFileName(entry->name);
        } else if (entry->type == "Gui::Font") {
            m.font = new Font(parent);
            m.font->load(entry->data, entry->size,
                         static_cast<int32_t>(std::strtol(entry->parameter.c_str(), nullptr, 10)));
        }
    }
}

const KelmResource::Member* KelmResource::member(const std::string& name) const {
    auto it = memberIndex.find(name);
    // members is filled only by the constructor, so the returned pointer stays valid for the
    // registry's life.
    return it == memberIndex.end() ? nullptr : &members[it->second];
}

Png* KelmResource::image(const std::string& name) const {
    const Member* m = member(name);
    return m == nullptr ? nullptr : m->image;
}

Font* KelmResource::font(const std::string& name) const {
    const Member* m = member(name);
    return m == nullptr ? nullptr : m->font;
}

}  // namespace Gui
