/*
 * Builds the text report of one frame header. A single KelmrawHeaderSections view splits the
 * header into sections, and a table pairs each theme name with a lambda that fills that theme's
 * entries. The loop walks the table in order, fills one theme per row and streams it. The debug
 * flag reaches every builder; the image content builder gets it as 1 or 0.
 */
#include "rawheader/header_report.h"

#include "foundation/startup_tables.h"
#include "rawheader/camera_device.h"
#include "rawheader/camera_info.h"
#include "rawheader/clip_section.h"
#include "rawheader/frame_line.h"
#include "rawheader/image_content.h"
#include "rawheader/image_data.h"
#include "rawheader/lens_data.h"
#include "rawheader/section_common.h"
#include "rawheader/sound.h"
#include "rawheader/vfx.h"

#include <functional>
#include <sstream>

std::string headerReportText(const KelmrawHeader& header, bool debug) {
    // Section views over the caller's header. The lambdas below capture them by reference, which
    // is sound because the lambdas run only within this call.
    const KelmrawHeaderSections s(header);
    // The image content builder compares its section with an override section; the report
    // passes an identical copy, so only NaN fields get an override text.
    const KelmrawHeader overrideCopy = header;
    using Builder = std::function<void(std::vector<MetaDataEntry>&)>;
    // Each name is bound by reference to its theme name string. Each Builder appends to the entry
    // vector it is handed, and the table order is the report order.
    const std::pair<const std::string&, Builder> themes[] = {
        {kThemeClipInformation, [&](auto& e) { addClipInformationEntries(s.clip, e, debug); }},
        {kThemeCameraDeviceInformation,
         [&](auto& e) { addCameraDeviceInformationEntries(s.cameraDevice, e, debug); }},
        {kThemeImageDataInformation, [&](auto& e) { addImageDataInformationEntries(s.imageData, e, debug); }},
        {kThemeImageContentInformation,
         [&](auto& e) {
             // The second argument is a view over overrideCopy, not over header, so the two
             // sections compared are separate but equal.
             addImageContentInformationEntries(s.imageContent, ImageContentInformation(overrideCopy), e,
                                               debug ? 1 : 0);
         }},
        {kThemeLensInformation,
         [&](auto& e) { addLensDataInformationEntries(s.lensData, e, s.cameraDevice, debug); }},
        {kThemeLensConverterInformation,
         [&](auto& e) { addLensConverterInformationEntries(s.lensConverter, e, debug); }},
        {kThemeVfxInformation, [&](auto& e) { addVfxInformationEntries(s.vfx, e, debug); }},
        {kThemeSoundInformation, [&](auto& e) { addSoundInformationEntries(s.sound, e, debug); }},
        {kThemeCameraInformation,
         [&](auto& e) { addCameraInformationEntries(s.cameraInformation, e, debug); }},
        {kThemeFrameLineInformation, [&](auto& e) { addFramelineInformationEntries(s.frameline, e, debug); }},
        {kThemeNoiseReductionInformation,
         [&](auto& e) { addNoiseReductionInformationEntries(s.noiseReduction, e, debug); }},
        {kThemeRootInformation, [&](auto& e) { addHeaderBasicsEntries(header, e, debug); }},
    };

    std::ostringstream report;
    for (const auto& [name, build] : themes) {
        // A fresh theme for each row keeps one section's entries out of the next section's theme.
        MetaDataTheme theme;
        theme.name = name;
        build(theme.entries);
        // Uses MetaDataTheme's stream operator, then adds the line end that separates themes.
        report << theme << '\n';
    }
    return report.str();
}
