/*
 * Decodes a property stream and applies it to an object. Reader walks the bytes with a single
 * cursor: it gives a name up to the next blank, then fixed-size or length-prefixed values.
 * RuntimeMassPropertySetter looks each name up on the target's class, and the property's type
 * decides how many bytes its value takes before the value is set. Any stream that cannot be read
 * raises through malformed, so entries set before the fault stay set.
 */
#include "PropertyStream.h"

#include "ClassInfo.h"
#include "Exceptions.h"

#include <cstring>

namespace fw {

namespace {

[[noreturn]] void malformed(std::string const& what)
{
    auto e = New<UnsupportedOperationException>();
    e->setMessage(String("property stream: " + what));
    Raise(e);
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}

    bool atEnd() const { return pos_ == bytes_.size(); }

    // pos_ never passes the end, so the subtraction cannot wrap. A String length word larger than
    // what is left raises here instead of reading past the stream.
    std::string_view take(size_t n, std::string_view name)
    {
        if (bytes_.size() - pos_ < n)
            malformed("the value of \"" + std::string(name) + "\" runs past the end of the stream");
        std::string_view r = bytes_.substr(pos_, n);
        pos_ += n;
        return r;
    }

    std::string_view name()
    {
        size_t blank = bytes_.find(' ', pos_);
        if (blank == std::string_view::npos)
            malformed("entry without a value at byte " + std::to_string(pos_));
        std::string_view n = bytes_.substr(pos_, blank - pos_);
        pos_ = blank + 1;
        return n;
    }

    uint32_t word(std::string_view name)
    {
        std::string_view b = take(4, name);
        // Big-endian: bytes 00 00 01 2C give 300.
        return (uint32_t(uint8_t(b[0])) << 24) | (uint32_t(uint8_t(b[1])) << 16) | (uint32_t(uint8_t(b[2])) << 8) |
               uint32_t(uint8_t(b[3]));
    }

private:
    std::string_view bytes_;
    size_t pos_ = 0;
};

}

void RuntimeMassPropertySetter(Object* target, String const& stream)
{
    Object& object = NonNil(target);
    Reader in(stream.view());
    while (!in.atEnd()) {
        std::string_view name = in.name();
        PropertyInfo const* property = object.classInfo().findProperty(name);
        if (!property)
            malformed("class " + object.classInfo().name() + " has no property \"" + std::string(name) + "\"");
        // The property's declared type, not anything in the stream, decides how the value's bytes
        // are read. A name of the wrong type therefore takes the wrong number of bytes, and the
        // next name starts wherever that leaves the cursor.
        Value value;
        switch (property->type) {
        case PropertyType::Integer:
            value = static_cast<int32_t>(in.word(name));
            break;
        case PropertyType::Boolean:
            // Any nonzero byte reads as true.
            value = in.take(1, name)[0] != 0;
            break;
        case PropertyType::String: {
            uint32_t length = in.word(name);
            value = String(in.take(length, name));
            break;
        }
        case PropertyType::Color: {
            std::string_view rgb = in.take(3, name);
            value = Color{uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2])};
            break;
        }
        default:
            malformed("property \"" + property->name + "\" has a type that streams do not carry");
        }
        property->set(object, value);
    }
}

}
