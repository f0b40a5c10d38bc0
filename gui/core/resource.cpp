/*
 * Looks up and registers entry records in the name-keyed map; the base load makes no objects,
 * leaving that to derived registries.
 */
#include "gui/core/resource.h"

#include <utility>

namespace Gui {

Resource::~Resource() = default;

void Resource::load(Object*) {}

ResourceEntry* Resource::resource(const std::string& name) const {
    auto it = entries.find(name);
    return it == entries.end() ? nullptr : it->second.get();
}

void Resource::addEntry(ResourceEntry entry) {
    std::string key = entry.name;
    entries[key] = std::make_unique<ResourceEntry>(std::move(entry));
}

}  // namespace Gui
