/*
 * Builds and uses a GLSL program through the ARB shader-object entry points. Its state lives in
 * shared ShaderStorage, so copies of one Shader share the program and the location cache.
 * loadFiles reads the three stage sources relative to the working directory and expands #include
 * "name" directives recursively. It then hands them to create(), which compiles geometry, vertex
 * and fragment in that order, links, and clears the cache; an empty source skips its stage.
 * setUniform and setAttribute look locations up through the cache, and doBind and doUnbind switch
 * the current program for BindableProperty.
 */
#include "gpu/shader.h"

#include "gpu/gl_error.h"

#include <GL/glew.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <limits.h>
#include <locale>
#include <memory>
#include <set>
#include <sstream>

namespace pylon {

namespace {

// Include directives nest at most this deep: deeper is taken for a runaway expansion.
constexpr int maxIncludeDepth = 32;

// Matched literally, including the opening quote; the name runs up to the next double quote.
const char* const includeDirective = "#include \"";

// Stage numbers 0, 1 and 2 follow the order of the sources passed to create().
const char* stageName(int stage) {
    switch (stage) {
    case 0: return "geometry";
    case 1: return "vertex";
    case 2: return "fragment";
    default: return "unknown";
    }
}

GLenum stageType(int stage) {
    switch (stage) {
    case 0: return GL_GEOMETRY_SHADER_EXT;
    case 1: return GL_VERTEX_SHADER_ARB;
    // Any stage other than 0 or 1 is compiled as a fragment shader.
    default: return GL_FRAGMENT_SHADER_ARB;
    }
}

std::string infoLog(GLhandleARB object) {
    // Zero-filled and read with a limit below its size, so the text always ends inside the buffer;
    // longer logs are cut.
    char log[4096] = {};
    GLsizei length = 0;
    glGetInfoLogARB(object, 4095, &length, log);
    return log;
}

// Expands the includes of text; `open` holds the files being expanded around it.
ErrorValue expandWithin(Shader& shader, std::string& text, std::set<std::string>& open, int depth) {
    // Each pass expands the first directive left in text; the loop ends when getIncludeName finds
    // none, or finds one with no closing quote.
    while (!text.empty()) {
        const std::string name = Shader::getIncludeName(text);
        if (name.empty())
            return ErrorValue();
        ErrorValue result;
        std::string included;
        // Depth is checked first, then whether the name is already open further up: text including
        // a, a including b, b including a fails at the second a.
        if (depth >= maxIncludeDepth)
            result.set("Include files nest deeper than %d levels at '%s'.", maxIncludeDepth,
                       name.c_str());
        else if (open.count(name) != 0)
            result.set("The include file '%s' includes itself.", name.c_str());
        else
            result = shader.readFile(name, included);
        // A name stays in open only while its own text is expanded, so two sibling includes of the
        // same file are both allowed.
        if (!result.isError) {
            open.insert(name);
            result = expandWithin(shader, included, open, depth + 1);
            open.erase(name);
        }
        if (result.isError)
            return result;
        // The fully expanded text replaces the first directive, which is the one whose name was
        // taken above.
        text = Shader::replaceInclude(text, included);
    }
    return ErrorValue();
}

}  // namespace

ShaderStorage::~ShaderStorage() {
    // Runs when the last handle drops the storage, so the program outlives every Shader copy that
    // uses it.
    if (linked && program != 0) {
        glDeleteObjectARB(program);
        program = 0;
    }
}

Shader::Shader(Gpu* gpu)
    : GpuProperty(gpu), pylonStorageProperty<ShaderStorage>(new ShaderStorage) {}

ErrorValue Shader::loadFiles(const std::string& baseName) {
    // All three names are non-empty here, so every stage file must exist or the load fails with
    // "File not found.".
    return loadFiles(baseName + ".geometry", baseName + ".vertex", baseName + ".fragment");
}

ErrorValue Shader::loadFiles(const std::string& geometryFile, const std::string& vertexFile,
                             const std::string& fragmentFile) {
    std::string sources[3];
    const std::string* files[3] = {&geometryFile, &vertexFile, &fragmentFile};
    ErrorValue result;
    // Each loop stops at the first error, so later files are neither read nor expanded and
    // create() is not reached.
    for (int i = 0; i < 3 && !result.isError; ++i)
        result = readFile(*files[i], sources[i]);
    for (int i = 0; i < 3 && !result.isError; ++i)
        result = expandIncludes(sources[i]);
    if (!result.isError)
        result = create(sources[0], sources[1], sources[2]);
    return result.append("Error loading shader.");
}

ErrorValue Shader::readFile(const std::string& name, std::string& text) {
    char directory[PATH_MAX] = {};
    // If the working directory cannot be read, the prefix is empty and the path becomes "/"
    // followed by the name.
    if (getcwd(directory, sizeof directory) == nullptr)
        directory[0] = '\0';
    char path[4096];
    // The name is always joined to the working directory, even when it begins with a slash.
    const int length = std::snprintf(path, sizeof path, "%s/%s", directory, name.c_str());
    ErrorValue result;
    if (length < 0 || static_cast<size_t>(length) >= sizeof path) {
        result.set("The path does not fit in %zu characters.", sizeof path - 1);
        return result.append("Error reading shader file '%s'.", path);
    }
    // An empty name is not an error and leaves text unchanged; with the empty strings loadFiles
    // starts from, that stage is then skipped.
    if (name.empty())
        return result;
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
    struct stat info {};
    if (!file)
        result.set("File not found.");
    else if (fstat(fileno(file.get()), &info) != 0)
        result.set("Cannot determine file size.");
    else {
        // Sized from fstat and read in one fread; a short read reports failure and leaves text
        // unchanged.
        std::string bytes(static_cast<size_t>(info.st_size), '\0');
        if (std::fread(bytes.data(), 1, bytes.size(), file.get()) == bytes.size())
            text = bytes;
        else
            result.set("Unable to read file");
    }
    return result.append("Error reading shader file '%s'.", path);
}

ErrorValue Shader::expandIncludes(std::string& text) {
    std::set<std::string> open;
    return expandWithin(*this, text, open, 0).append("Error including external shader.");
}

// Returns "" when there is no directive or its closing quote is missing; expandWithin treats both
// as no more includes.
std::string Shader::getIncludeName(const std::string& text) {
    const size_t start = text.find(includeDirective);
    if (start == std::string::npos)
        return "";
    const size_t nameStart = start + std::char_traits<char>::length(includeDirective);
    const size_t end = text.find('"', nameStart);
    if (end == std::string::npos)
        return "";
    return text.substr(nameStart, end - nameStart);
}

std::string Shader::replaceInclude(const std::string& text, const std::string& replacement) {
    const size_t start = text.find(includeDirective);
    if (start == std::string::npos)
        return text;
    const size_t nameStart = start + std::char_traits<char>::length(includeDirective);
    const size_t end = text.find('"', nameStart);
    if (end == std::string::npos)
        return text;
    // Example: 'a #include "x" b' with replacement 'X' gives 'a X b'; everything from the
    // directive to its closing quote is replaced.
    return text.substr(0, start) + replacement + text.substr(end + 1);
}

ErrorValue Shader::create(const std::string& geometrySource, const std::string& vertexSource,
                          const std::string& fragmentSource) {
    ShaderStorage& state = *getStorage();
    // A previously linked program is deleted first, so the new stages go into a fresh program that
    // compile() creates.
    if (state.linked && state.program != 0) {
        glDeleteObjectARB(state.program);
        state.program = 0;
    }
    ErrorValue result = compile(geometrySource, 0);
    if (!result.isError)
        result = compile(vertexSource, 1);
    if (!result.isError)
        result = compile(fragmentSource, 2);
    if (!result.isError)
        result = link();
    if (!result.isError)
        result = getGlError();
    // The cache is cleared only on success, since locations belong to the newly linked program.
    if (!result.isError) {
        state.locationCache.clear();
        state.linked = true;
    }
    return result.append("Error applying shader.");
}

ErrorValue Shader::compile(const std::string& source, int stage) {
    // An empty source adds no stage; this is how an absent geometry stage is skipped.
    if (source.empty())
        return ErrorValue();
    ShaderStorage& state = *getStorage();
    ErrorValue result;
    // A geometry stage needs the program parameters of the EXT geometry-shader extension;
    // without them (Mesa) it cannot be set up, and the null entry point is never called.
    if (stage == 0 && glProgramParameteriEXT == nullptr) {
        result.set("Geometry shaders are not supported: glProgramParameteriEXT is missing.");
        return result.append("Error compiling %s shader.", stageName(stage));
    }
    // The first non-empty stage creates the program, so all-empty sources leave program at 0 and
    // link() returns without linking.
    if (state.program == 0)
        state.program = glCreateProgramObjectARB();
    GLhandleARB object = glCreateShaderObjectARB(stageType(stage));
    const GLcharARB* text = source.c_str();
    glShaderSourceARB(object, 1, &text, nullptr);
    glCompileShaderARB(object);
    glAttachObjectARB(state.program, object);
    glDeleteObjectARB(object);
    GLint compiled = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    if (!compiled) {
        result.setMessage(infoLog(object));
        return result.append("Error compiling %s shader.", stageName(stage));
    }
    // The geometry parameters are set after the stage is attached and before link(): the input and
    // output primitive types kept in storage, and the implementation's maximum output vertex
    // count.
    if (stage == 0) {
        GLint maxVertices = 0;
        glGetIntegerv(GL_MAX_GEOMETRY_OUTPUT_VERTICES_EXT, &maxVertices);
        glProgramParameteriEXT(state.program, GL_GEOMETRY_INPUT_TYPE_EXT,
                               static_cast<GLint>(state.geometryInputType));
        glProgramParameteriEXT(state.program, GL_GEOMETRY_OUTPUT_TYPE_EXT,
                               static_cast<GLint>(state.geometryOutputType));
        glProgramParameteriEXT(state.program, GL_GEOMETRY_VERTICES_OUT_EXT, maxVertices);
    }
    return getGlError().append("Error compiling %s shader.", stageName(stage));
}

ErrorValue Shader::link() {
    ShaderStorage& state = *getStorage();
    if (state.program == 0)
        return ErrorValue();
    glLinkProgramARB(state.program);
    GLint linkedOk = 0;
    glGetObjectParameterivARB(state.program, GL_OBJECT_LINK_STATUS_ARB, &linkedOk);
    // On success a pending GL error still fails the link; on failure the program info log becomes
    // the message.
    if (linkedOk)
        return getGlError().append("Error linking shader.");
    ErrorValue result;
    result.setMessage(infoLog(state.program));
    return result.append("Error linking shader.");
}

ErrorValue Shader::validate() {
    ShaderStorage& state = *getStorage();
    glValidateProgramARB(state.program);
    char log[4096] = {};
    GLsizei length = 0;
    glGetProgramInfoLog(state.program, 4095, &length, log);
    ErrorValue result;
    // Any non-empty validation log is reported as an error.
    if (log[0] != '\0')
        result.setMessage(log);
    return result.append("Error validating shader.");
}

void Shader::setUniform(const std::string& name, int value) {
    glUniform1iARB(getUniformLocation(name), value);
}

void Shader::setUniform(const std::string& name, float value) {
    glUniform1fARB(getUniformLocation(name), value);
}

void Shader::setUniform(const std::string& name, double value) {
    // Narrowed to float, since the ARB uniform calls used here take single precision.
    glUniform1fARB(getUniformLocation(name), static_cast<float>(value));
}

void Shader::setUniform(const std::string& name, const float* values, unsigned components,
                        int count) {
    switch (components) {
    case 1: glUniform1fvARB(getUniformLocation(name), count, values); break;
    case 2: glUniform2fvARB(getUniformLocation(name), count, values); break;
    case 3: glUniform3fvARB(getUniformLocation(name), count, values); break;
    case 4: glUniform4fvARB(getUniformLocation(name), count, values); break;
    // 9 and 16 components are a 3x3 and a 4x4 matrix, passed untransposed, i.e. in column-major
    // order.
    case 9: glUniformMatrix3fvARB(getUniformLocation(name), count, GL_FALSE, values); break;
    case 16: glUniformMatrix4fvARB(getUniformLocation(name), count, GL_FALSE, values); break;
    // Unsupported sizes throw instead of returning an ErrorValue, because these setters return
    // void.
    default: throw ErrorValue("Shader::setUniform() unsupported array size %d", static_cast<int>(components));
    }
}

void Shader::setAttribute(const std::string& name, float value) {
    glVertexAttrib1fARB(static_cast<GLuint>(getAttributeLocation(name)), value);
}

void Shader::setAttribute(const std::string& name, const float* values, int components) {
    switch (components) {
    case 1: glVertexAttrib1fvARB(static_cast<GLuint>(getAttributeLocation(name)), values); break;
    case 2: glVertexAttrib2fvARB(static_cast<GLuint>(getAttributeLocation(name)), values); break;
    case 3: glVertexAttrib3fvARB(static_cast<GLuint>(getAttributeLocation(name)), values); break;
    case 4: glVertexAttrib4fvARB(static_cast<GLuint>(getAttributeLocation(name)), values); break;
    // Other component counts are ignored without an error.
    default: break;
    }
}

int32_t Shader::cachedLocation(const std::string& name, bool attribute) {
    ShaderStorage& state = *getStorage();
    // operator[] inserts 0 for a new name, and 0 means not yet looked up: a location of 0 is
    // queried again on every call, while -1 (not found) is kept.
    int32_t& entry = state.locationCache[name];
    if (entry != 0)
        return entry;
    entry = attribute ? glGetAttribLocationARB(state.program, name.c_str())
                      : glGetUniformLocationARB(state.program, name.c_str());
    return entry;
}

int32_t Shader::getUniformLocation(const std::string& name) {
    return cachedLocation(name, false);
}

int32_t Shader::getAttributeLocation(const std::string& name) {
    return cachedLocation(name, true);
}

std::string Shader::toString(double value) {
    // A stream with the classic locale of its own: the process locale is left alone.
    std::ostringstream text;
    text.imbue(std::locale::classic());
    // fmod is 0 only for finite whole numbers; NaN and infinities give NaN and take the
    // fixed-point path.
    if (std::fmod(value, 1.0) == 0.0) {
        char digits[512];
        // 512 characters hold any finite double in %.0f, whose largest value has 309 digits.
        // Example: 3.0 gives "3.0" and -0.0 gives "0.0".
        std::snprintf(digits, sizeof digits, "%.0f", value);
        // "%.0f" has no locale-dependent characters; minus zero is written as zero.
        std::string whole = digits;
        if (whole == "-0")
            whole = "0";
        return whole + ".0";
    }
    // Example: 2.5 is written as "2.500000"; fixed notation with six digits always includes a
    // decimal point.
    text.setf(std::ios::fixed);
    text.precision(6);
    text << value;
    return text.str();
}

std::string Shader::toString(int value) {
    char text[32];
    std::snprintf(text, sizeof text, "%d", value);
    return text;
}

ErrorValue Shader::doBind(int32_t) {
    // The unit is ignored; the bind count in BindableProperty keeps nested binds from reaching
    // this twice.
    glUseProgramObjectARB(getStorage()->program);
    return ErrorValue().append("Error binding shader.");
}

ErrorValue Shader::doUnbind(int32_t) {
    // Program 0 returns OpenGL to fixed-function processing.
    glUseProgramObjectARB(0);
    return ErrorValue().append("Error unbinding shader.");
}

}  // namespace pylon
