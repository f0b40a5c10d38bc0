// pylon::Shader: a GLSL program of up to three stages (geometry, vertex, fragment) built
// through the ARB shader-object calls, from strings or from files relative to the working
// directory, with textual expansion of `#include "name"` directives. Binds like every other
// bindable object (glUseProgramObjectARB). Copies share the program; the last copy deletes
// it. Uniform and attribute locations are cached by name.
#pragma once

#include "foundation/error_value.h"
#include "gpu/gpu_property.h"

#include <cstdint>
#include <map>
#include <string>

namespace pylon {

class ShaderStorage : public pylonManagedStorage {
public:
    ShaderStorage() = default;
    // Deletes the program when a create has completed.
    ~ShaderStorage() override;

    uint32_t program = 0;
    bool linked = false;
    std::map<std::string, int32_t> locationCache;
    uint32_t geometryInputType = 0;
    uint32_t geometryOutputType = 0;
};

class Shader : public GpuProperty,
               public BindableProperty,
               public pylonStorageProperty<ShaderStorage> {
public:
    explicit Shader(Gpu* gpu);
    Shader(const Shader&) = default;
    Shader& operator=(const Shader&) = default;
    ~Shader() override = default;

    using pylonStorageProperty<ShaderStorage>::getStorage;

    // base + ".geometry", ".vertex", ".fragment"; all three files must exist, an empty one
    // leaves its stage out. Errors come behind "Error loading shader.".
    ErrorValue loadFiles(const std::string& baseName);
    ErrorValue loadFiles(const std::string& geometryFile, const std::string& vertexFile,
                         const std::string& fragmentFile);
    // The whole file (working directory + "/" + name) into text; an empty name reads nothing.
    ErrorValue readFile(const std::string& name, std::string& text);
    // Replaces every include directive by its file's text, includes inside included text
    // too. An include that reaches a file already being expanded, or nesting 32 deep, fails.
    ErrorValue expandIncludes(std::string& text);
    static std::string getIncludeName(const std::string& text);
    static std::string replaceInclude(const std::string& text, const std::string& replacement);

    // Compiles the non-empty stages and links them; does not validate. Errors come behind
    // "Error applying shader.".
    ErrorValue create(const std::string& geometrySource, const std::string& vertexSource,
                      const std::string& fragmentSource);
    ErrorValue validate();

    // These act on the current program (bind the shader first) and check no GL errors.
    void setUniform(const std::string& name, int value);
    void setUniform(const std::string& name, float value);
    void setUniform(const std::string& name, double value);
    // Components 1 to 4 (vectors), 9 and 16 (matrices); any other count throws.
    void setUniform(const std::string& name, const float* values, unsigned components, int count);
    void setAttribute(const std::string& name, float value);
    void setAttribute(const std::string& name, const float* values, int components);

    int32_t getUniformLocation(const std::string& name);
    int32_t getAttributeLocation(const std::string& name);
    void setGeometryInputType(uint32_t type) { getStorage()->geometryInputType = type; }
    void setGeometryOutputType(uint32_t type) { getStorage()->geometryOutputType = type; }

    // "3.0" for whole numbers (in full, whatever their size), "%f" otherwise; always with
    // the "C" rules, whatever the process locale is.
    static std::string toString(double value);
    static std::string toString(int value);

protected:
    ErrorValue doBind(int32_t unit) override;
    ErrorValue doUnbind(int32_t unit) override;

private:
    ErrorValue compile(const std::string& source, int stage);
    ErrorValue link();
    int32_t cachedLocation(const std::string& name, bool attribute);
};

}  // namespace pylon
