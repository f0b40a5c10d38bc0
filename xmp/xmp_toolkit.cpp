/*
 * Loads the exempi C library at run time and wraps it as the xmp facade, turning its
 * false-returning calls into thrown XmpError. toolkit() binds every listed call once under a
 * mutex, then publishes the bound table through an atomic pointer so that later calls skip the
 * lock. Meta owns one toolkit object handle and XmpString owns one toolkit string; both release
 * through loadedToolkit(), which assumes the library is already loaded. Text values are passed
 * through validUtf8 before reaching the toolkit, and numbers are converted here with
 * locale-independent code, so reading and writing agree on the text form.
 */
#include "xmp/xmp_toolkit.h"

#include <exempi/xmp.h>
#include <exempi/xmperrors.h>

#include <dlfcn.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace xmp {

namespace {

// The toolkit's functions, bound when the toolkit library is first needed (a sidecar is
// written or read) rather than at every start of the program: the library and what it
// needs bring thousands of symbols that a run without XMP never uses.
#define FERRULE_TOOLKIT_CALLS(X)                                                                       \
    X(xmp_init) X(xmp_get_error) X(xmp_string_new) X(xmp_string_free) X(xmp_string_cstr)              \
    X(xmp_string_len) X(xmp_register_namespace) X(xmp_namespace_prefix) X(xmp_new_empty) X(xmp_free)  \
    X(xmp_parse) X(xmp_serialize) X(xmp_set_property) X(xmp_set_property_date) X(xmp_get_property)    \
    X(xmp_get_property_date) X(xmp_has_property) X(xmp_delete_property) X(xmp_append_array_item)      \
    X(xmp_get_array_item)

// One function pointer per name in FERRULE_TOOLKIT_CALLS, each typed by decltype of exempi's own
// declaration, so the calls are checked against the header even though they are bound only at run
// time.
struct Toolkit {
#define FERRULE_TOOLKIT_POINTER(name) decltype(&::name) name = nullptr;
    FERRULE_TOOLKIT_CALLS(FERRULE_TOOLKIT_POINTER)
#undef FERRULE_TOOLKIT_POINTER
};

// Shared by every entry point; mutex guards tried, error, path and the writing of calls, while
// ready lets readers find the bound table without taking the lock.
struct ToolkitState {
    std::mutex mutex;
    // Set on the first attempt, so a failed load is not retried until setToolkitLibraryForTesting
    // clears it.
    bool tried = false;
    std::atomic<const Toolkit*> ready{nullptr};  // set once loaded, bound and initialised
    Toolkit calls;  // the last bound calls: valid for the process once set (never unloaded)
    std::string error;
    // Defaults to the build-configured library; setToolkitLibraryForTesting swaps it.
    std::string path = FERRULE_XMP_TOOLKIT_LIBRARY;
};

ToolkitState& toolkitState() {
    // A function-local static is built once, thread-safely, on first use, so no caller depends on
    // static initialisation order.
    static ToolkitState state;
    return state;
}

// Loads, binds and initialises the toolkit once (until a test names another library);
// false with the reason in state.error when any step fails.
bool loadToolkit(ToolkitState& state) {
    // The caller must hold state.mutex. A repeated call reports the first outcome and makes no new
    // attempt.
    if (state.tried) return state.ready.load() != nullptr;
    state.tried = true;
    // RTLD_NOW resolves every symbol at load, so a library with missing dependencies fails here
    // rather than at a later call; RTLD_LOCAL keeps its symbols out of the global namespace.
    void* handle = ::dlopen(state.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        state.error = "Cannot load the XMP toolkit (" + state.path + "): " + (reason != nullptr ? reason : "unknown reason");
        return false;
    }
    // Binds into a local table, so state.calls is replaced only after every symbol was found and
    // xmp_init succeeded.
    Toolkit calls;
    bool bound = true;
// The bound flag keeps only the first missing name in the error text, while binding still
// continues for the rest.
#define FERRULE_TOOLKIT_BIND(name)                                                                  \
    calls.name = reinterpret_cast<decltype(&::name)>(::dlsym(handle, #name));                        \
    if (calls.name == nullptr && bound) {                                                            \
        bound = false;                                                                               \
        state.error = "Cannot load the XMP toolkit (" + state.path + "): it holds no " + #name;     \
    }
    FERRULE_TOOLKIT_CALLS(FERRULE_TOOLKIT_BIND)
#undef FERRULE_TOOLKIT_BIND
    // The library stays loaded for the rest of the process, as the toolkit stays initialised.
    if (!bound) return false;
    // Initialisation runs once per successful load; a false return leaves ready null, so later
    // toolkit() calls throw with this message.
    if (!calls.xmp_init()) {
        state.error = "Cannot initialise the XMP toolkit (" + state.path + ")";
        return false;
    }
    // The table is copied into state before its address is stored with release order; toolkit()
    // loads with acquire, so a reader that sees the pointer also sees every bound call.
    state.calls = calls;
    state.ready.store(&state.calls, std::memory_order_release);
    return true;
}

// The toolkit's calls; throws XmpError (Unavailable) when the toolkit cannot be loaded.
const Toolkit& toolkit() {
    ToolkitState& state = toolkitState();
    // Fast path: once ready is set, no lock is taken.
    if (const Toolkit* calls = state.ready.load(std::memory_order_acquire)) return *calls;
    const std::lock_guard<std::mutex> lock(state.mutex);
    // After a failed attempt, every call throws the stored reason again without reloading.
    if (!loadToolkit(state)) throw XmpError(XMPErr_Unavailable, state.error);
    return state.calls;
}

// For releasing what the toolkit handed out: it was loaded then, and stays loaded.
const Toolkit& loadedToolkit() {
    // No load or check: used only by destructors of objects whose creation went through toolkit(),
    // so the table is already bound.
    return toolkitState().calls;
}

}  // namespace

namespace {

// One row of kErrorTexts, pairing a toolkit error code with the text errorText returns for it.
struct ErrorName {
    int id;
    const char* text;
};

// exempi hands out only the code; these are the texts we report with it.
constexpr ErrorName kErrorTexts[] = {
    {XMPErr_Unknown, "Unknown error"},
    {XMPErr_TBD, "Not yet defined"},
    {XMPErr_Unavailable, "Unavailable"},
    {XMPErr_BadObject, "Bad object"},
    {XMPErr_BadParam, "Bad parameter"},
    {XMPErr_BadValue, "Bad value"},
    {XMPErr_AssertFailure, "Assertion failure"},
    {XMPErr_EnforceFailure, "Enforcement failure"},
    {XMPErr_Unimplemented, "Unimplemented"},
    {XMPErr_InternalFailure, "Internal failure"},
    {XMPErr_Deprecated, "Deprecated"},
    {XMPErr_ExternalFailure, "External failure"},
    {XMPErr_UserAbort, "User abort"},
    {XMPErr_StdException, "Standard exception"},
    {XMPErr_UnknownException, "Unknown exception"},
    {XMPErr_NoMemory, "Out of memory"},
    {XMPErr_BadSchema, "Bad schema"},
    {XMPErr_BadXPath, "Bad XPath"},
    {XMPErr_BadOptions, "Bad options"},
    {XMPErr_BadIndex, "Bad index"},
    {XMPErr_BadIterPosition, "Bad iteration position"},
    {XMPErr_BadParse, "Parse error"},
    {XMPErr_BadSerialize, "Serialization error"},
    {XMPErr_BadFileFormat, "Bad file format"},
    {XMPErr_NoFileHandler, "No file handler"},
    {XMPErr_TooLargeForJPEG, "Too large for JPEG"},
    {XMPErr_BadXML, "Bad XML"},
    {XMPErr_BadRDF, "Bad RDF"},
    {XMPErr_BadXMP, "Bad XMP"},
    {XMPErr_EmptyIterator, "Empty iterator"},
    {XMPErr_BadUnicode, "Bad Unicode"},
    {XMPErr_BadTIFF, "Bad TIFF"},
    {XMPErr_BadJPEG, "Bad JPEG"},
    {XMPErr_BadPSD, "Bad PSD"},
    {XMPErr_BadPSIR, "Bad PSIR"},
    {XMPErr_BadIPTC, "Bad IPTC"},
    {XMPErr_BadMPEG, "Bad MPEG"},
};

// The message is the code's text, then ": ", then what; the numeric code stays in the XmpError for
// callers that test it.
[[noreturn]] void raise(int id, const std::string& what) {
    throw XmpError(id, errorText(id) + ": " + what);
}

// After a call that returned false: a set error code means the toolkit failed.
void throwIfFailed(const char* call, const std::string& name) {
    // Used where a false return can also mean "not found": only a set error code counts as a
    // failure, otherwise the caller goes on with false.
    int id = toolkit().xmp_get_error();
    if (id != 0) raise(id, std::string(call) + " " + name);
}

// For calls whose false return is always a failure: throws even when the toolkit left no code,
// using XMPErr_Unknown then.
[[noreturn]] void throwFailure(const char* call, const std::string& name) {
    int id = toolkit().xmp_get_error();
    raise(id != 0 ? id : XMPErr_Unknown, std::string(call) + " " + name);
}

// An owned exempi string.
class XmpString {
public:
    // A null string from the toolkit is reported as out of memory, so get() never hands out null.
    XmpString() : s_(toolkit().xmp_string_new()) {
        if (s_ == nullptr) raise(XMPErr_NoMemory, "xmp_string_new");
    }
    // Released through loadedToolkit() so the destructor cannot throw a load error.
    ~XmpString() { loadedToolkit().xmp_string_free(s_); }
    XmpString(const XmpString&) = delete;
    XmpString& operator=(const XmpString&) = delete;
    XmpStringPtr get() const { return s_; }
    // Copies with the toolkit's stored length rather than up to the first NUL; a null C string
    // yields an empty text.
    std::string str() const {
        const char* c = toolkit().xmp_string_cstr(s_);
        return c != nullptr ? std::string(c, toolkit().xmp_string_len(s_)) : std::string();
    }

private:
    XmpStringPtr s_;
};

// Meta keeps its handle as void* so the header needs no exempi types; this restores the toolkit's
// pointer type.
XmpPtr ptr(void* h) { return static_cast<XmpPtr>(h); }

// Value-initialised first, so any toolkit field not copied below is zero.
XmpDateTime toToolkit(const DateTime& d) {
    XmpDateTime t{};
    t.year = d.year;
    t.month = d.month;
    t.day = d.day;
    t.hour = d.hour;
    t.minute = d.minute;
    t.second = d.second;
    t.tzSign = d.tzSign;
    t.tzHour = d.tzHour;
    t.tzMinute = d.tzMinute;
    t.nanoSecond = d.nanoSecond;
    return t;
}

// Copies each field one to one, the inverse of toToolkit.
DateTime fromToolkit(const XmpDateTime& t) {
    DateTime d;
    d.year = t.year;
    d.month = t.month;
    d.day = t.day;
    d.hour = t.hour;
    d.minute = t.minute;
    d.second = t.second;
    d.tzSign = t.tzSign;
    d.tzHour = t.tzHour;
    d.tzMinute = t.tzMinute;
    d.nanoSecond = t.nanoSecond;
    return d;
}

// Strips spaces, tabs, CR and LF at both ends; an all-blank or empty text gives an empty string,
// e.g. " 42\n" gives "42".
std::string trimmed(const std::string& text) {
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

}  // namespace

// Linear search of kErrorTexts; a code not in the table gets a generic text with its number, so
// every code has some text.
std::string errorText(int id) {
    for (const auto& e : kErrorTexts)
        if (e.id == id) return e.text;
    return "XMP toolkit error " + std::to_string(id);
}

// Takes the lock that toolkit() takes on its slow path, so a concurrent first use loads only once.
bool initialize() {
    ToolkitState& state = toolkitState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return loadToolkit(state);
}

// Empty until a load fails, and cleared again by setToolkitLibraryForTesting.
const std::string& toolkitError() {
    ToolkitState& state = toolkitState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.error;
}

// Clearing tried and ready makes the next toolkit() call load from the new path; state.calls keeps
// the old pointers until that load succeeds.
void setToolkitLibraryForTesting(const std::string& path) {
    ToolkitState& state = toolkitState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.path = path.empty() ? FERRULE_XMP_TOOLKIT_LIBRARY : path;
    state.tried = false;
    state.ready.store(nullptr);
    state.error.clear();
}

void terminate() {}

// The toolkit returns the prefix with a trailing ':', which is dropped so callers get the bare
// prefix; the toolkit may return a prefix other than the suggested one.
std::string registerNamespace(const std::string& uri, const std::string& suggestedPrefix) {
    XmpString registered;
    if (!toolkit().xmp_register_namespace(uri.c_str(), suggestedPrefix.c_str(), registered.get()))
        throwFailure("RegisterNamespace", uri);
    std::string prefix = registered.str();
    if (!prefix.empty() && prefix.back() == ':') prefix.pop_back();
    return prefix;
}

// A false return is reported as an unregistered namespace with BadSchema, whatever code the
// toolkit set.
std::string namespacePrefix(const std::string& uri) {
    XmpString prefix;
    if (!toolkit().xmp_namespace_prefix(uri.c_str(), prefix.get())) raise(XMPErr_BadSchema, "Unregistered schema namespace URI " + uri);
    std::string p = prefix.str();
    if (!p.empty() && p.back() == ':') p.pop_back();
    return p;
}

// A null handle is a failure even without an error code, so every constructed Meta owns a toolkit
// object.
Meta::Meta() : handle_(toolkit().xmp_new_empty()) {
    if (handle_ == nullptr) throwFailure("new", "XMP object");
}

Meta::~Meta() {
    if (handle_ != nullptr) loadedToolkit().xmp_free(ptr(handle_));
}

// The moved-from object keeps a null handle, which its destructor skips.
Meta::Meta(Meta&& other) noexcept : handle_(other.handle_) { other.handle_ = nullptr; }

// Frees its own object before taking over, and the self-move check keeps it from freeing the
// handle it is about to keep.
Meta& Meta::operator=(Meta&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr) loadedToolkit().xmp_free(ptr(handle_));
        handle_ = other.handle_;
        other.handle_ = nullptr;
    }
    return *this;
}

void Meta::parseFromBuffer(const std::string& packet) {
    if (!toolkit().xmp_parse(ptr(handle_), packet.data(), packet.size())) throwFailure("ParseFromBuffer", "packet");
}

// Output goes into an owned XmpString and is copied out, so the toolkit string is freed on both
// success and throw.
std::string Meta::serializeToBuffer(uint32_t options, uint32_t padding) const {
    XmpString out;
    if (!toolkit().xmp_serialize(ptr(handle_), out.get(), options, padding)) throwFailure("SerializeToBuffer", "packet");
    return out.str();
}

void Meta::setProperty(const std::string& ns, const std::string& name, const std::string& value,
                       uint32_t options) {
    // validUtf8 cuts at the first NUL and replaces invalid bytes before the text reaches the
    // toolkit.
    if (!toolkit().xmp_set_property(ptr(handle_), ns.c_str(), name.c_str(), validUtf8(value).c_str(), options))
        throwFailure("SetProperty", name);
}

// Numbers and booleans are converted here rather than by the toolkit, so that their text
// never depends on the process's global locale.
void Meta::setPropertyInt(const std::string& ns, const std::string& name, int32_t value, uint32_t options) {
    setProperty(ns, name, convertFromInt(value), options);
}

void Meta::setPropertyFloat(const std::string& ns, const std::string& name, double value, uint32_t options) {
    setProperty(ns, name, convertFromFloat(value), options);
}

void Meta::setPropertyBool(const std::string& ns, const std::string& name, bool value, uint32_t options) {
    // Writes "True" or "False", which getPropertyBool reads back case-insensitively.
    setProperty(ns, name, value ? "True" : "False", options);
}

void Meta::setPropertyDate(const std::string& ns, const std::string& name, const DateTime& value,
                           uint32_t options) {
    // The date is passed to the toolkit as its date structure, so the toolkit chooses its text
    // form.
    XmpDateTime t = toToolkit(value);
    if (!toolkit().xmp_set_property_date(ptr(handle_), ns.c_str(), name.c_str(), &t, options))
        throwFailure("SetProperty_Date", name);
}

bool Meta::getProperty(const std::string& ns, const std::string& name, std::string& value) const {
    XmpString s;
    // The null argument means the property's option bits are not requested.
    if (!toolkit().xmp_get_property(ptr(handle_), ns.c_str(), name.c_str(), s.get(), nullptr)) {
        throwIfFailed("GetProperty", name);
        return false;
    }
    value = s.str();
    return true;
}

bool Meta::getPropertyInt(const std::string& ns, const std::string& name, int32_t& value) const {
    // Read the text and convert it here, so that a text that is not a number is an error
    // rather than a missing property.
    std::string text;
    if (!getProperty(ns, name, text)) return false;
    value = convertToInt(text);
    return true;
}

bool Meta::getPropertyFloat(const std::string& ns, const std::string& name, double& value) const {
    std::string text;
    if (!getProperty(ns, name, text)) return false;
    value = convertToFloat(text);
    return true;
}

bool Meta::getPropertyBool(const std::string& ns, const std::string& name, bool& value) const {
    std::string text;
    if (!getProperty(ns, name, text)) return false;
    // Trimmed and lowercased before matching, so " TRUE " reads as true; any other text, including
    // an empty one, throws BadValue rather than returning false.
    std::string t = trimmed(text);
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (t == "true" || t == "t" || t == "1") {
        value = true;
    } else if (t == "false" || t == "f" || t == "0") {
        value = false;
    } else {
        raise(kErrBadValue, "Invalid Boolean string");
    }
    return true;
}

bool Meta::getPropertyDate(const std::string& ns, const std::string& name, DateTime& value) const {
    XmpDateTime t{};
    // Zero-initialised so that a false return leaves no stray values; value is written only on
    // success.
    if (!toolkit().xmp_get_property_date(ptr(handle_), ns.c_str(), name.c_str(), &t, nullptr)) {
        throwIfFailed("GetProperty_Date", name);
        return false;
    }
    value = fromToolkit(t);
    return true;
}

bool Meta::doesPropertyExist(const std::string& ns, const std::string& name) const {
    // False with no error code means the property is absent; false with a code throws.
    bool found = toolkit().xmp_has_property(ptr(handle_), ns.c_str(), name.c_str());
    if (!found) throwIfFailed("DoesPropertyExist", name);
    return found;
}

void Meta::deleteProperty(const std::string& ns, const std::string& name) {
    // A false return without an error code is not treated as a failure.
    if (!toolkit().xmp_delete_property(ptr(handle_), ns.c_str(), name.c_str())) throwIfFailed("DeleteProperty", name);
}

void Meta::appendArrayItem(const std::string& ns, const std::string& arrayName, uint32_t arrayOptions,
                           const std::string& value, uint32_t itemOptions) {
    // arrayOptions takes effect when the toolkit has to create the array; the item text is made
    // valid UTF-8 first.
    if (!toolkit().xmp_append_array_item(ptr(handle_), ns.c_str(), arrayName.c_str(), arrayOptions,
                               validUtf8(value).c_str(), itemOptions))
        throwFailure("AppendArrayItem", arrayName);
}

int Meta::countArrayItems(const std::string& ns, const std::string& arrayName) const {
    // The C interface has no count: walk the items until the first missing index.
    if (!doesPropertyExist(ns, arrayName)) return 0;
    int count = 0;
    std::string ignored;
    while (count < INT_MAX && getArrayItem(ns, arrayName, count + 1, ignored)) ++count;
    return count;
}

bool Meta::getArrayItem(const std::string& ns, const std::string& arrayName, int index,
                        std::string& value) const {
    // Checked before calling the toolkit: 0 or a negative index throws BadParam instead of reading
    // as missing.
    if (index < 1) raise(kErrBadParam, "Array index must be larger than zero");
    XmpString s;
    if (!toolkit().xmp_get_array_item(ptr(handle_), ns.c_str(), arrayName.c_str(), index, s.get(), nullptr)) {
        throwIfFailed("GetArrayItem", arrayName);
        return false;
    }
    value = s.str();
    return true;
}

std::string composeStructFieldPath(const std::string& schemaNS, const std::string& structName,
                                   const std::string& fieldNS, const std::string& fieldName) {
    // schemaNS is only checked for being non-empty; the path contains only the struct name and the
    // field's prefix, e.g. "Box/p:x" for a field namespace registered with prefix "p".
    if (schemaNS.empty() || structName.empty()) raise(kErrBadParam, "Empty struct name");
    if (fieldNS.empty() || fieldName.empty()) raise(kErrBadParam, "Empty field name");
    return structName + "/" + namespacePrefix(fieldNS) + ":" + fieldName;
}

namespace {

// Length of the valid UTF-8 sequence at the start of `s`, 0 when there is none.
size_t utf8SequenceLength(std::string_view s) {
    // s must hold at least one byte, since the lead byte is read unchecked; continuation bytes are
    // bounds-checked.
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    auto continuation = [&](size_t i, unsigned char low = 0x80, unsigned char high = 0xBF) {
        return i < s.size() && byte(i) >= low && byte(i) <= high;
    };
    unsigned char b = byte(0);
    if (b < 0x80) return 1;
    // C0 and C1 are excluded because they can only form overlong two-byte encodings.
    if (b >= 0xC2 && b <= 0xDF) return continuation(1) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        // After E0 the second byte must be at least A0 (no overlong forms), and after ED at most
        // 9F (no surrogates).
        unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
        unsigned char high = b == 0xED ? 0x9F : 0xBF;
        return continuation(1, low, high) && continuation(2) ? 3 : 0;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        // After F0 the second byte must be at least 90 (no overlong forms), and after F4 at most
        // 8F (nothing above U+10FFFF); F5 and above are never valid.
        unsigned char low = b == 0xF0 ? 0x90 : 0x80;
        unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
        return continuation(1, low, high) && continuation(2) && continuation(3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::string validUtf8(std::string_view text) {
    // Everything from the first NUL on is dropped, because the toolkit takes C strings.
    text = text.substr(0, text.find('\0'));
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        size_t n = utf8SequenceLength(text);
        // An invalid lead byte or a truncated sequence is replaced by U+FFFD and only one byte is
        // skipped, so the next byte gets its own check; "a\xC3(" becomes "a", U+FFFD, "(".
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            n = 1;
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    return out;
}

std::string convertFromInt(int32_t value) {
    // 32 bytes hold any int32 in decimal (at most 11 characters).
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", value);
    return buf;
}

std::string convertFromFloat(double value, const char* format) {
    char buf[512];
    if (format == nullptr || *format == '\0') {
        // "%f" in the classic locale, whatever the global locale is.
        auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 6);
        return std::string(buf, r.ptr);
    }
    // A caller format goes through snprintf, which uses the global locale, and output past 511
    // characters is cut off.
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

int32_t convertToInt(const std::string& text) {
    std::string t = trimmed(text);
    if (t.empty()) raise(kErrBadParam, "Empty convert-from string");
    const char* begin = t.c_str();
    const char* digits = begin;
    // The sign is skipped only to find a "0x" prefix; strtoll still reads the sign itself, so
    // "-0x10" gives -16.
    if (*digits == '+' || *digits == '-') ++digits;
    int base = 10;
    if (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) base = 16;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(begin, &end, base);
    // Rejects text with no digits and any trailing characters, e.g. "12a" in base 10.
    if (end == begin || *end != '\0') raise(kErrBadParam, "Invalid integer string");
    // Checked in long long, so values that fit long long but not int32, such as 3000000000, are
    // rejected too.
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) raise(kErrBadParam, "Out of range integer string");
    return static_cast<int32_t>(v);
}

double convertToFloat(const std::string& text) {
    std::string t = trimmed(text);
    if (t.empty()) raise(kErrBadParam, "Empty convert-from string");
    // Parsed with '.' as the decimal point whatever the global locale is.
    const char* first = t.c_str();
    const char* last = first + t.size();
    bool negative = false;
    // from_chars does not accept '+', so one sign of either kind is removed here and put back at
    // the end.
    if (*first == '+' || *first == '-') {
        negative = *first == '-';
        ++first;
    }
    // A second sign such as "+-1" would otherwise reach from_chars, which accepts the '-', so it
    // is rejected here.
    if (first != last && (*first == '+' || *first == '-')) raise(kErrBadParam, "Invalid float string");
    double v = 0;
    auto r = std::from_chars(first, last, v);
    // first == last catches a lone sign; r.ptr != last catches trailing characters such as "1.5x".
    if (r.ec == std::errc::invalid_argument || r.ptr != last || first == last)
        raise(kErrBadParam, "Invalid float string");
    if (r.ec == std::errc::result_out_of_range) raise(kErrBadParam, "Out of range float string");
    return negative ? -v : v;
}

}  // namespace xmp
