// Shaders on a real OpenGL context (Mesa under Xvfb in CI).
#include "gpu/frame_buffer.h"
#include "gpu/gpu.h"
#include "gpu/scoped_guards.h"
#include "gpu/shader.h"
#include "gpu/texture.h"
#include "testing/gpu/gpu_fixture.h"
#include "testing/gpu/image_compare.h"

#include <GL/glew.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <locale>

namespace {
namespace shader_gui_test {

using fixtures::GpuTest;

// The panels' compositing shader: fragment stage only, rectangle sampler, no #version.
const char* const panelShader =
    "uniform sampler2DRect uOffscreen;uniform float uOpacity;void main(){vec4 pixel = "
    "texture2DRect(uOffscreen, gl_TexCoord[0].st).rgba;pixel.a = (1.0 - step(1.0, 1.0 - "
    "pixel.a)) * uOpacity;gl_FragColor = pixel;}";

// Runs a test body in a fresh temporary working directory and returns to the old one.
class WorkingDirectory {
public:
    // Names the directory after the process id so separate test processes get separate
    // directories, creates it and makes it current; relative shader and include file names in the
    // tests resolve here.
    WorkingDirectory() : previous(std::filesystem::current_path()) {
        directory = std::filesystem::temp_directory_path() /
                    ("ferrule_shader_" + std::to_string(getpid()));
        std::filesystem::create_directories(directory);
        std::filesystem::current_path(directory);
    }
    // Returns to the old directory before removing the temporary one; the error_code overload
    // keeps a failed removal from throwing.
    ~WorkingDirectory() {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    void write(const std::string& name, const std::string& text) const {
        // Binary mode writes the text byte for byte, so the loader sees line endings exactly as
        // given.
        std::ofstream(directory / name, std::ios::binary) << text;
    }
    std::string path(const std::string& name) const { return (directory / name).string(); }

private:
    std::filesystem::path previous;
    std::filesystem::path directory;
};

// Draws a 2x1 RGBA8 source into a target through the panel shader at opacity 0.5. The opaque first
// texel keeps its colour and gets alpha 1 × 0.5, near 128. The second texel has alpha 0, so 1 −
// step(1, 1) is 0 and its alpha stays 0.
TEST_F(GpuTest, ShaderPanelCompositing) {
    pylon::Texture source(gpu());
    pylon::Texture target(gpu());
    pylonTextureInternalFormat internal;
    internal.setFormat(GL_RGBA8);
    pylonTextureExternalFormat external;
    external.setFormat(GL_RGBA, GL_UNSIGNED_BYTE);
    for (pylon::Texture* texture : {&source, &target})
        ASSERT_FALSE(texture->create(2, 1, internal, external, GL_TEXTURE_RECTANGLE_ARB, GL_NEAREST,
                                     GL_NEAREST, GL_CLAMP_TO_EDGE, GL_CLAMP_TO_EDGE).isError);
    // Two RGBA pixels of four bytes each, the second fully transparent.
    const uint8_t texels[8] = {200, 100, 50, 255, 10, 20, 30, 0};
    ASSERT_FALSE(source.copyFromMemory(texels).isError);

    pylon::Shader shader(gpu());
    // Only the fragment text is given; the geometry and vertex texts are empty.
    ErrorValue result = shader.create("", "", panelShader);
    ASSERT_FALSE(result.isError) << result.message;
    EXPECT_TRUE(shader.getStorage()->linked);
    // A missing uniform gives -1, and that miss is cached too, so later lookups of the name reuse
    // the entry.
    EXPECT_EQ(shader.getUniformLocation("missing"), -1);
    EXPECT_EQ(shader.getStorage()->locationCache.count("missing"), 1u);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    {
        // The target's frame buffer and the program stay bound until the closing brace, so
        // rendering goes into target.
        pylon::scoped_bind frame(target.getFrameBuffer(false));
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        pylon::scoped_bind program(&shader);
        shader.setUniform("uOffscreen", 0);
        shader.setUniform("uOpacity", 0.5f);
        result = source.render(0, 0, 0, 0);
        ASSERT_FALSE(result.isError) << result.message;
        // An array size of 5 is rejected by throwing, even with a null pointer.
        EXPECT_THROW(shader.setUniform("uOpacity", static_cast<const float*>(nullptr), 5u, 1),
                     ErrorValue);
    }
    uint8_t drawn[8] = {};
    ASSERT_FALSE(target.copyToMemory(drawn).isError);
    EXPECT_EQ(drawn[0], 200);
    EXPECT_EQ(drawn[2], 50);
    EXPECT_NEAR(drawn[3], 128, 1);
    EXPECT_EQ(drawn[7], 0);
    // Calls again outside the bound scope to check the exact text of the exception.
    try {
        shader.setUniform("uOpacity", static_cast<const float*>(nullptr), 5u, 1);
    } catch (const ErrorValue& error) {
        EXPECT_EQ(error.message, "Shader::setUniform() unsupported array size 5");
    }
}

TEST_F(GpuTest, ShaderFailuresAndIncludes) {
    // The test context lacks the geometry-shader extension, so the geometry path below must fail
    // with its own text.
    EXPECT_EQ(glProgramParameteriEXT, nullptr);
    EXPECT_FALSE(GLEW_EXT_geometry_shader4);
    WorkingDirectory folder;
    folder.write("bad.geometry", "");
    folder.write("bad.vertex", "");
    folder.write("bad.fragment", "void main(){gl_FragColor = undeclaredName;}\n");
    pylon::Shader shader(gpu());
    // loadFiles takes a base name and appends the stage suffixes. Only the fixed prefix of the
    // fragment compile error is compared.
    ErrorValue result = shader.loadFiles("bad");
    const std::string head =
        "Error loading shader.\n  - Error applying shader.\n  - Error compiling fragment shader.\n  - 0:1(";
    EXPECT_EQ(result.message.substr(0, head.size()), head) << result.message;

    // With no blur files, the missing file reported is the geometry one, given as a full path in
    // the working directory.
    EXPECT_EQ(shader.loadFiles("blur").message,
              "Error loading shader.\n  - Error reading shader file '" + folder.path("blur.geometry") +
                  "'.\n  - File not found.");

    // A geometry stage cannot be set up without glProgramParameteriEXT.
    pylon::Shader geometry(gpu());
    EXPECT_EQ(geometry.create("void main(){}", "", "").message,
              "Error applying shader.\n  - Error compiling geometry shader.\n"
              "  - Geometry shaders are not supported: glProgramParameteriEXT is missing.");

    // Includes from the working directory, nested; the rest of the directive's line stays.
    folder.write("common.glsl", "float half_(float x){return x * HALF;}\n#include \"inner.glsl\" tail");
    folder.write("inner.glsl", "#define HALF 0.5");
    std::string text = "#include \"common.glsl\"\nvoid main(){}";
    // Each quoted include line is replaced by the file's text, recursively, and what follows the
    // closing quote stays on that line, so " tail" ends up after the inner file's text.
    result = shader.expandIncludes(text);
    ASSERT_FALSE(result.isError) << result.message;
    EXPECT_EQ(text, "float half_(float x){return x * HALF;}\n#define HALF 0.5 tail\nvoid main(){}");
    // Angle brackets, two spaces after the directive and an unclosed quote are not taken as
    // includes and are left as they are.
    std::string untouched = "#include <x.glsl>\n#include  \"y.glsl\"\n#include \"open";
    EXPECT_FALSE(shader.expandIncludes(untouched).isError);
    EXPECT_EQ(untouched, "#include <x.glsl>\n#include  \"y.glsl\"\n#include \"open");

    // Cycles fail cleanly, directly or through another file.
    folder.write("self.glsl", "#include \"self.glsl\"");
    folder.write("a.glsl", "#include \"b.glsl\"");
    folder.write("b.glsl", "x\n#include \"a.glsl\"");
    // A file that includes itself and a loop through two files both give the includes-itself
    // error.
    for (const char* name : {"self.glsl", "a.glsl"}) {
        std::string cyclic = std::string("#include \"") + name + "\"";
        result = shader.expandIncludes(cyclic);
        EXPECT_EQ(result.message.rfind("Error including external shader.\n  - The include file '", 0), 0u)
            << result.message;
        EXPECT_NE(result.message.find("includes itself."), std::string::npos) << result.message;
    }
    std::string missing = "#include \"none.glsl\"";
    EXPECT_EQ(shader.expandIncludes(missing).message,
              "Error including external shader.\n  - Error reading shader file '" +
                  folder.path("none.glsl") + "'.\n  - File not found.");
}

// Shader::toString must write numbers with a point as decimal separator whatever the C and C++
// global locales are: whole values get ".0", others six decimals, negative zero prints as 0.0, and
// integers print plainly. The setlocale check shows toString leaves the C locale as it found it;
// both locales are restored at the end.
TEST_F(GpuTest, ShaderToStringKeepsTheCRulesUnderAGermanLocale) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    const std::locale previous = std::locale();
    try {
        // std::locale::global also sets the C locale when the new locale has a name.
        std::locale::global(std::locale("de_DE.UTF-8"));
    } catch (const std::runtime_error&) {
        // Without the named locale, a comma decimal point in the C++ global locale.
        struct Comma : std::numpunct<char> {
            char do_decimal_point() const override { return ','; }
        };
        // This locale has no name, so only the C++ global locale changes.
        std::locale::global(std::locale(std::locale::classic(), new Comma));
    }
    const std::string global = std::setlocale(LC_ALL, nullptr);
    const struct {
        double value;
        const char* text;
    } rows[] = {
        {3.0, "3.0"},   {2.5, "2.500000"}, {0.0, "0.0"},           {-0.0, "0.0"},
        {0.1, "0.100000"}, {-7.0, "-7.0"}, {1e10, "10000000000.0"}, {-1234.5, "-1234.500000"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(pylon::Shader::toString(row.value), row.text);
    EXPECT_EQ(pylon::Shader::toString(-42), "-42");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), global);
    std::locale::global(previous);
    std::setlocale(LC_ALL, before.c_str());
}

}  // namespace shader_gui_test
}  // namespace
