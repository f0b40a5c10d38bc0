// One discovered frame sequence: its SequenceName (directory, base, number width, postfix)
// and its first and last frame numbers.
#pragma once

#include <cstdint>
#include <string>

#include "clipio/sequence_name.h"
#include "foundation/error_value.h"

// The description of one frame sequence that the extraction engine sees. Texts and numbers
// of a description that is not valid are empty or 0.
class ImageSequenceInfoInterface {
public:
    virtual ~ImageSequenceInfoInterface() = default;

    virtual bool isValid() const = 0;
    virtual std::string baseName() const = 0;
    virtual std::string postfix() const = 0;
    virtual std::string directory() const = 0;
    // directory/base, the marker repeated digits() times, postfix.
    virtual std::string plainPattern(const std::string& marker) const = 0;
    // directory/base first-last, the marker repeated digits() times, postfix: the frame-file
    // pattern of the sequence.
    virtual std::string pattern(const std::string& marker) const = 0;
    virtual int32_t digits() const = 0;
    virtual int32_t firstFrame() const = 0;
    virtual void setFirstFrame(int32_t frame) = 0;
    virtual int32_t lastFrame() const = 0;
    virtual void setLastFrame(int32_t frame) = 0;
    virtual int32_t step() const = 0;
    virtual void setStep(int32_t step) = 0;
};

class ImageBrowserOutput : public virtual ImageSequenceInfoInterface {
public:
    ImageBrowserOutput() = default;

    // Valid when the sequence name is good and not empty.
    bool isValid() const override;
    std::string baseName() const override;
    std::string postfix() const override;
    std::string directory() const override;
    std::string plainPattern(const std::string& marker) const override;
    std::string pattern(const std::string& marker) const override;
    int32_t digits() const override;
    int32_t firstFrame() const override;
    void setFirstFrame(int32_t frame) override { m_First = frame; }
    int32_t lastFrame() const override;
    void setLastFrame(int32_t frame) override { m_Last = frame; }
    int32_t step() const override { return m_Step; }
    void setStep(int32_t step) override { m_Step = step; }

    // First and last frame to 0 and the sequence name cleared; the step stays.
    virtual void clear();
    virtual SequenceName& setSequenceName(const SequenceName& name);
    // An empty text clears the sequence name; otherwise it is parsed (the result ignored).
    virtual void setSequenceName(const std::string& pattern, int32_t flags);
    virtual const SequenceName& sequenceName() const { return m_Sequence; }
    // As above, but an empty text is the error "Empty sequence name" and a parse failure is
    // returned.
    ErrorValue setSequenceNameChecked(const std::string& pattern, int32_t flags);

private:
    std::string markers(const std::string& marker) const;

    SequenceName m_Sequence;
    int32_t m_First = 0;
    int32_t m_Last = 0;
    int32_t m_Step = 0;
};
