// A thin facade over the XMP toolkit (exempi's C interface).
//
// It offers the toolkit calls the XMP mapping needs: namespace registration, typed property
// set/get, existence tests, ordered arrays, struct field paths, number conversions, parsing
// and serialising. Every toolkit call that reports a failure is turned into a thrown
// XmpError that carries the toolkit's numeric code and a text for it. No other folder talks
// to exempi directly.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace xmp {

// A failure reported by the toolkit: its numeric code (negative, as the toolkit defines
// them) and a text.
class XmpError : public std::runtime_error {
public:
    XmpError(int id, const std::string& message) : std::runtime_error(message), id_(id) {}
    int GetID() const { return id_; }
    const char* GetErrMsg() const { return what(); }

private:
    int id_;
};

// Toolkit codes this code raises itself (the toolkit's own numbering).
constexpr int kErrBadParam = -4;
constexpr int kErrBadValue = -5;

// Option bits (the toolkit's values).
constexpr uint32_t kPropValueIsArray = 0x00000200u;
constexpr uint32_t kPropArrayIsOrdered = 0x00000400u;
constexpr uint32_t kOmitPacketWrapper = 0x00000010u;

// The toolkit's text for one of its error codes.
std::string errorText(int id);

// A date and time with an optional zone, as the toolkit keeps it.
struct DateTime {
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t tzSign = 0;  // -1 west, 0 UTC, +1 east
    int32_t tzHour = 0;
    int32_t tzMinute = 0;
    int32_t nanoSecond = 0;
};

// Loads and initialises the toolkit once per process (later calls only return true); the
// toolkit stays initialised until the process ends. Returns false when the toolkit library
// cannot be loaded or initialisation fails (toolkitError() says why). The library is loaded
// when first needed, never at the program's start; any other call made while it cannot be
// loaded throws XmpError with the reason.
bool initialize();
// Why the toolkit could not be loaded or initialised; empty while nothing failed.
const std::string& toolkitError();
// Tests only: the toolkit library loaded from here on (empty: the built-in one again); what
// an earlier load found is forgotten.
void setToolkitLibraryForTesting(const std::string& path);
// Kept for callers that pair initialize() with terminate(): the process-wide toolkit is
// not torn down between packets, so this does nothing.
void terminate();

// Registers a namespace URI with a suggested prefix; returns the prefix the toolkit uses.
std::string registerNamespace(const std::string& uri, const std::string& suggestedPrefix);
// The registered prefix of a namespace URI (without the trailing ':'); throws when unknown.
std::string namespacePrefix(const std::string& uri);

// One XMP metadata object. Move-only; released by its destructor.
class Meta {
public:
    Meta();
    ~Meta();
    Meta(const Meta&) = delete;
    Meta& operator=(const Meta&) = delete;
    Meta(Meta&& other) noexcept;
    Meta& operator=(Meta&& other) noexcept;

    // Replaces the content with the parsed packet; throws XmpError on malformed XML/RDF.
    void parseFromBuffer(const std::string& packet);
    // Serialises with the given option bits and padding (default newline and indent).
    std::string serializeToBuffer(uint32_t options, uint32_t padding = 0) const;

    void setProperty(const std::string& ns, const std::string& name, const std::string& value,
                     uint32_t options = 0);
    void setPropertyInt(const std::string& ns, const std::string& name, int32_t value,
                        uint32_t options = 0);
    void setPropertyFloat(const std::string& ns, const std::string& name, double value,
                          uint32_t options = 0);
    void setPropertyBool(const std::string& ns, const std::string& name, bool value,
                         uint32_t options = 0);
    void setPropertyDate(const std::string& ns, const std::string& name, const DateTime& value,
                         uint32_t options = 0);

    // Getters return false when the property does not exist; a property that exists but
    // cannot be read as asked throws XmpError.
    bool getProperty(const std::string& ns, const std::string& name, std::string& value) const;
    bool getPropertyInt(const std::string& ns, const std::string& name, int32_t& value) const;
    bool getPropertyFloat(const std::string& ns, const std::string& name, double& value) const;
    bool getPropertyBool(const std::string& ns, const std::string& name, bool& value) const;
    bool getPropertyDate(const std::string& ns, const std::string& name, DateTime& value) const;

    bool doesPropertyExist(const std::string& ns, const std::string& name) const;
    void deleteProperty(const std::string& ns, const std::string& name);

    // Appends an item; a missing array is created with arrayOptions.
    void appendArrayItem(const std::string& ns, const std::string& arrayName, uint32_t arrayOptions,
                         const std::string& value, uint32_t itemOptions = 0);
    // Number of items of an array (0 when it does not exist).
    int countArrayItems(const std::string& ns, const std::string& arrayName) const;
    // Item at a 1-based index; false when there is none.
    bool getArrayItem(const std::string& ns, const std::string& arrayName, int index,
                      std::string& value) const;

private:
    void* handle_;
};

// "structName/prefix:fieldName", the path of a struct field (the field's namespace must be
// registered).
std::string composeStructFieldPath(const std::string& schemaNS, const std::string& structName,
                                   const std::string& fieldNS, const std::string& fieldName);

// `text` as valid UTF-8: cut at the first NUL, every byte that does not begin a valid
// UTF-8 sequence replaced by U+FFFD. Valid texts come back unchanged. Every text value the
// facade hands to the toolkit passes through this.
std::string validUtf8(std::string_view text);

// Number conversions with the toolkit's rules: integers in decimal ("%d"), reals with
// "%f" unless a format is given; the readers accept optional surrounding blanks, a sign
// and (for integers) a "0x" prefix, and throw XmpError on an empty text or trailing
// characters.
std::string convertFromInt(int32_t value);
std::string convertFromFloat(double value, const char* format = nullptr);
int32_t convertToInt(const std::string& text);
double convertToFloat(const std::string& text);

}  // namespace xmp
