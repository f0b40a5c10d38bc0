/*
 * Draws a texel-spaced point grid through a display list held in shared PointGridStorage, so
 * copies of one PointGrid share the compiled list. render() replays the list when width, height
 * and step match the last build. Otherwise it deletes the old list, then compiles and draws a new
 * one in one pass, and records the parameters only after the GL error check.
 */
#include "gpu/point_grid.h"

#include "gpu/gl_error.h"

#include <GL/glew.h>

namespace pylon {

PointGrid::PointGrid(Gpu* gpu)
    : GpuProperty(gpu), pylonStorageProperty<PointGridStorage>(new PointGridStorage) {}

ErrorValue PointGrid::render(int32_t width, int32_t height, int32_t step) {
    PointGridStorage& grid = *getStorage();
    ErrorValue result;
    try {
        // A step below 1 would never leave the loops below.
        if (step < 1)
            throw ErrorValue("The point grid step must be at least 1 (got %d).", step);
        glPointSize(1.0f);
        // Cache hit: the same parameters replay the stored list without rebuilding it.
        if (grid.built && grid.width == width && grid.height == height && grid.step == step) {
            glCallList(grid.displayList);
            return result;
        }
        if (grid.built) {
            glDeleteLists(grid.displayList, 1);
            grid.displayList = 0;
            grid.built = false;
        }
        grid.displayList = glGenLists(1);
        // GL_COMPILE_AND_EXECUTE draws the points while recording them, so a rebuilding call also
        // renders.
        glNewList(grid.displayList, GL_COMPILE_AND_EXECUTE);
        glBegin(GL_POINTS);
        // 64-bit counters: the last step past a size near the int limit must not wrap.
        for (int64_t y = 0; y < height; y += step) {
            for (int64_t x = 0; x < width; x += step) {
                glTexCoord2i(static_cast<GLint>(x), static_cast<GLint>(y));
                glVertex2i(static_cast<GLint>(x), static_cast<GLint>(y));
            }
        }
        glEnd();
        glEndList();
        checkGlError();
        // built and the parameters are set only after the error check, so a failed build is not
        // replayed by the next call.
        grid.built = true;
        grid.width = width;
        grid.height = height;
        grid.step = step;
    } catch (const ErrorValue& error) {
        result = error;
    }
    return result.append("Error rendering texture point grid.");
}

}  // namespace pylon
