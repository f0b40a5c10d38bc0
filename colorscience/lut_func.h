// LUT function objects: the three function interfaces of the colour library, the generic
// adapters and chains built on them, and the sampling rules that fix the layout and the
// rounding of every table the library hands out.
//
// A function object never owns the functions it refers to; whoever builds an adapter or a
// chain keeps the members alive while it is used. No function here clamps its input; only
// MatrixLut and the integer sampling forms clamp their results.
#pragma once

#include <cstdint>
#include <vector>

#include "colorscience/cic_math.h"

namespace CameraImageCore {

// One value in, one value out; the identity in the base.
class LutFunc {
public:
    constexpr LutFunc() = default;
    virtual ~LutFunc() = default;
    virtual double eval(double x) const { return x; }
    // Hook for subclasses that derive state from their parameters.
    virtual void update() {}

    // N points at accumulated coordinates 0, step, 2·step, … with step = 1/(N − 1);
    // N below 1 writes nothing.
    void sample(int n, double out[]) const;
    // The same in integer form: clamp to [0, 1], ·scale, +0.5, truncate, low 16 bits.
    void sampleInt(int n, uint16_t out[], int scale) const;
    // Entries 0 … N − 2 at accumulated coordinates with step 1/N (below 4096 entries) or
    // 1/(N − 1) (from 4096 on); entry N − 1 at exactly 1.0. N must be at least 1.
    void sampleIntTable(int n, uint16_t out[], int scale) const;
};

// An invertible one-channel function; both directions are the identity in the base.
class LutFuncInv : public LutFunc {
public:
    constexpr LutFuncInv() = default;
    double eval(double x) const override { return x; }
    void update() override {}
    virtual double evalInverse(double y) const { return y; }
};

// eval is the referenced function's evalInverse.
class InverseLutFunc : public LutFunc {
public:
    explicit InverseLutFunc(LutFuncInv* function) : function_(function) {}
    double eval(double x) const override { return function_->evalInverse(x); }
    void update() override {}
    void setFunction(LutFuncInv* function) { function_ = function; }
    LutFuncInv* function() const { return function_; }

private:
    LutFuncInv* function_;
};

// One value in, red, green and blue out; the base writes x to all three.
class LutFuncRgb {
public:
    constexpr LutFuncRgb() = default;
    virtual ~LutFuncRgb() = default;
    virtual void eval(double x, double& r, double& g, double& b) const { r = g = b = x; }
    virtual void update() {}

    // planar: out[k], out[N + k], out[2N + k]; interleaved: out[3k], out[3k + 1], out[3k + 2].
    void sample(int n, double out[], bool planar) const;
    void sampleInt(int n, uint16_t out[], bool planar, int scale) const;
};

// (r, g, b) in, (r, g, b) out; the identity in the base. Inputs are taken by value, so the
// outputs may be the variables that hold the inputs.
class LutFunc3D {
public:
    constexpr LutFunc3D() = default;
    virtual ~LutFunc3D() = default;
    virtual void eval(double r, double g, double b, double& outR, double& outG, double& outB) const {
        outR = r;
        outG = g;
        outB = b;
    }
    virtual void update() {}

    // N³ samples, red outermost, blue innermost: sample n = (i_r·N + i_g)·N + i_b. Planar
    // puts three planes of N³ values; interleaved three values per sample. Unclamped.
    void sample(int n, double out[], bool planar) const;
    // Integer form. coarse (for odd N) evaluates only the points whose indices are all even
    // and fills the others from the two evaluated points around them.
    void sampleInt(int n, uint16_t out[], bool planar, int scale, bool coarse) const;
};

// Shared identities, alive for the whole program: the default of every member below.
extern LutFunc identityLutFunc;
extern LutFuncInv identityLutFuncInv;
extern LutFuncRgb identityLutFuncRgb;
extern LutFunc3D identityLutFunc3D;

// outer(inner(x)).
class LutComposite : public LutFunc {
public:
    LutComposite() = default;
    LutComposite(LutFunc* outer, LutFunc* inner) : outer_(outer), inner_(inner) {}
    double eval(double x) const override { return outer_->eval(inner_->eval(x)); }
    void update() override {}
    void setOuter(LutFunc* f) { outer_ = f; }
    void setInner(LutFunc* f) { inner_ = f; }

private:
    LutFunc* outer_ = &identityLutFunc;
    LutFunc* inner_ = &identityLutFunc;
};

// Channel i receives functions[i].eval(x). Channel indexes are not validated (0 to 2).
class LutFuncTriple : public LutFuncRgb {
public:
    LutFuncTriple() = default;
    LutFuncTriple(LutFunc* red, LutFunc* green, LutFunc* blue) { setFunctions(red, green, blue); }
    void eval(double x, double& r, double& g, double& b) const override {
        r = functions_[0]->eval(x);
        g = functions_[1]->eval(x);
        b = functions_[2]->eval(x);
    }
    void update() override {}
    virtual void setFunction(int channel, LutFunc* f) { functions_[channel] = f; }
    virtual LutFunc* getFunction(int channel) const { return functions_[channel]; }
    void setFunctions(LutFunc* red, LutFunc* green, LutFunc* blue) {
        setFunction(0, red);
        setFunction(1, green);
        setFunction(2, blue);
    }

private:
    LutFunc* functions_[3] = {&identityLutFunc, &identityLutFunc, &identityLutFunc};
};

// One one-channel function per channel.
class LutAdapter : public LutFunc3D {
public:
    LutAdapter() = default;
    LutAdapter(LutFunc* red, LutFunc* green, LutFunc* blue) : functions_{red, green, blue} {}
    explicit LutAdapter(const LutFuncTriple& triple) { setFunctionsFrom(triple); }
    void eval(double r, double g, double b, double& outR, double& outG, double& outB) const override {
        outR = functions_[0]->eval(r);
        outG = functions_[1]->eval(g);
        outB = functions_[2]->eval(b);
    }
    void update() override {}
    void setFunctions(LutFunc* red, LutFunc* green, LutFunc* blue) {
        functions_[0] = red;
        functions_[1] = green;
        functions_[2] = blue;
    }
    void setFunctionsFrom(const LutFuncTriple& triple) {
        setFunctions(triple.getFunction(0), triple.getFunction(1), triple.getFunction(2));
    }
    void setFunction(int channel, LutFunc* f) { functions_[channel] = f; }

private:
    LutFunc* functions_[3] = {&identityLutFunc, &identityLutFunc, &identityLutFunc};
};

// out = M·(r, g, b), each component clamped to [0, 1]; no offset.
class MatrixLut : public LutFunc3D {
public:
    MatrixLut() = default;
    explicit MatrixLut(const Matrix3& m) : matrix_(m) {}
    void eval(double r, double g, double b, double& outR, double& outG, double& outB) const override;
    void update() override {}
    void setMatrix(const Matrix3& m) { matrix_ = m; }
    const Matrix3& matrix() const { return matrix_; }

private:
    Matrix3 matrix_;
};

// Applies its members in insertion order; the identity without members. Owns the list,
// not the members.
class LutComposite3D : public LutFunc3D {
public:
    void eval(double r, double g, double b, double& outR, double& outG, double& outB) const override;
    void update() override {}
    void push(LutFunc3D* f) { members_.push_back(f); }

private:
    std::vector<LutFunc3D*> members_;
};

// The same with room for ten members and no allocation. The eleventh push raises CicSignal
// 5 "Exceed maximum number of LutFun3D transformations" and leaves the chain as it was.
class LutComposite3DSmall : public LutFunc3D {
public:
    static constexpr int kCapacity = 10;
    void eval(double r, double g, double b, double& outR, double& outG, double& outB) const override;
    void update() override {}
    void push(LutFunc3D* f);
    void clear();
    int32_t count() const { return count_; }

private:
    int32_t count_ = 0;
    LutFunc3D* members_[kCapacity] = {};
};

}  // namespace CameraImageCore
