/*
 * Reads one OpenEXR header through the loaded module and turns its attributes into themes. Each
 * constructor fixes where the header comes from: a path, a path with a descriptor already open, or
 * a header parsed ahead. readMetadata and mapParsedHeader both run through mapHeader. It hands the
 * module one callback for the opening debug line and one per attribute, feeds each value to an
 * ExrAttributeMapping, and calls finish only when the module reported no failure, so a throw
 * leaves the theme list as it was. A held descriptor is closed by the destructor unless
 * readMetadata has passed it to the module.
 */
#include "openexr/openexr_util.h"

#include "openexr/exr_attribute_mapping.h"
#include "openexr/exr_module.h"

#include <unistd.h>

#include <string>
#include <utility>

OpenExrUtil::OpenExrUtil(std::string path, MetaDataInterface* owner) : mPath(std::move(path)), mOwner(owner) {}

OpenExrUtil::OpenExrUtil(std::string path, int descriptor, MetaDataInterface* owner)
    : mPath(std::move(path)), mOwner(owner), mDescriptor(descriptor) {}

OpenExrUtil::OpenExrUtil(std::string path, std::shared_ptr<ExrParsedHeader> parsed, MetaDataInterface* owner)
    : mPath(std::move(path)), mOwner(owner), mParsed(std::move(parsed)) {}

OpenExrUtil::~OpenExrUtil() {
    // mDescriptor is -1 when none was given or once readMetadata handed it to the module, so a
    // descriptor is closed here at most once.
    if (mDescriptor >= 0) ::close(mDescriptor);
}

namespace {

// Maps the header that `read` delivers to the two sinks (the module's readHeader or
// deliverHeader) into `themes`; `log` takes the debug texts.
template <class Read, class Log>
void mapHeader(const Read& read, const Log& log, bool debug, bool showKeys, MetaData& themes, MetaData* spent,
               const ExrMappingStart* start = nullptr) {
    // spent lends its memory to the new themes; start, when non-null, narrows the entries that are
    // kept.
    ExrAttributeMapping mapping(spent, start);
    const auto opened = [&](const std::string& line) { log(line); };
    const auto attribute = [&](const char* name, const std::optional<ExrValue>& value) {
        // The key line is logged for every attribute the module reports, also one that comes
        // without a value, which is then not applied.
        if (debug) log(std::string(" Key: ") + name + "\n");
        if (value) mapping.apply(name, *value);
    };
    // The module returns an empty string on success and the reason otherwise; throwing before
    // finish leaves themes untouched.
    const std::string failure = read(opened, attribute);
    if (!failure.empty()) throw OpenExrError(failure);
    mapping.finish(themes, debug, showKeys);
}

}  // namespace

bool OpenExrUtil::readMetadata(MetaData& themes, MetaData* spent) {
    // A null owner counts as no debug and no key flag, and the log lambda below is only reached
    // with debug set.
    const bool debug = mOwner != nullptr && mOwner->isDebug();
    const bool showKeys = mOwner != nullptr && mOwner->isShowQuickTimeKeys();
    const ExrModule* library = exrModule();
    // This throw comes before the descriptor is handed on, so the destructor still closes it.
    if (library == nullptr) throw OpenExrError(exrModuleError());

    mapHeader(
        [&](const auto& opened, const auto& attribute) {
            // std::exchange passes the descriptor to the module and leaves -1 behind, whether the
            // read then succeeds or fails, so the destructor does not close it a second time.
            return mParsed ? library->deliverHeader(mParsed.get(), opened, attribute)
                           : library->readHeader(mPath, std::exchange(mDescriptor, -1), debug, opened, attribute);
        },
        [&](const std::string& line) { mOwner->log(1, line); }, debug, showKeys, themes, spent);
    // Failures leave by exception, so true is the only value returned.
    return true;
}

void OpenExrUtil::mapParsedHeader(const ExrModule& library, ExrParsedHeader& parsed, bool showKeys, MetaData& themes,
                                  MetaData* spent, const ExrMappingStart* start) {
    // No owner and no debug: nothing is logged, matching a header parsed without debug.
    mapHeader([&](const auto& opened, const auto& attribute) { return library.deliverHeader(&parsed, opened, attribute); },
              [](const std::string&) {}, false, showKeys, themes, spent, start);
}
