// One argument of a printf-style format ("%@", "%d", "%S", ...), captured with
// its type so that formatting never reads an argument as something it is not.
// NSString::stringWithFormat and NSLogFormat build these from their arguments.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

class NSObject;

class NSFormatArg {
public:
    enum class Type { None, Signed, Unsigned, Floating, Object, Text, UTF16, Wide, Pointer };

    NSFormatArg() = default;
    NSFormatArg(bool v) : type_(Type::Signed) { value_.i = v ? 1 : 0; }
    NSFormatArg(char v) : type_(Type::Signed) { value_.i = v; }
    NSFormatArg(signed char v) : type_(Type::Signed) { value_.i = v; }
    NSFormatArg(unsigned char v) : type_(Type::Unsigned) { value_.u = v; }
    NSFormatArg(char16_t v) : type_(Type::Unsigned) { value_.u = v; }
    NSFormatArg(char32_t v) : type_(Type::Unsigned) { value_.u = v; }
    NSFormatArg(wchar_t v) : type_(Type::Signed) { value_.i = v; }
    NSFormatArg(short v) : type_(Type::Signed) { value_.i = v; }
    NSFormatArg(unsigned short v) : type_(Type::Unsigned) { value_.u = v; }
    NSFormatArg(int v) : type_(Type::Signed) { value_.i = v; }
    NSFormatArg(unsigned int v) : type_(Type::Unsigned) { value_.u = v; }
    NSFormatArg(long v) : type_(Type::Signed) { value_.i = v; }
    NSFormatArg(unsigned long v) : type_(Type::Unsigned) { value_.u = v; }
    NSFormatArg(long long v) : type_(Type::Signed) { value_.i = v; }
    NSFormatArg(unsigned long long v) : type_(Type::Unsigned) { value_.u = v; }
    NSFormatArg(float v) : type_(Type::Floating) { value_.d = v; }
    NSFormatArg(double v) : type_(Type::Floating) { value_.d = v; }
    NSFormatArg(long double v) : type_(Type::Floating) { value_.d = static_cast<double>(v); }
    // Text: a NUL-terminated UTF-8 C string (nullptr prints "(null)"), or any std::string.
    NSFormatArg(const char* v)
        : type_(v ? Type::Text : Type::Object), text_(v ? std::string_view(v) : std::string_view()) {
        value_.object = nullptr;
    }
    NSFormatArg(const std::string& v) : type_(Type::Text), text_(v) {}
    NSFormatArg(std::string_view v) : type_(Type::Text), text_(v) {}
    // NUL-terminated UTF-16 and wide strings, for %S.
    NSFormatArg(const char16_t* v) : type_(v ? Type::UTF16 : Type::Object) {
        if (v)
            value_.s16 = v;
        else
            value_.object = nullptr;
    }
    NSFormatArg(const wchar_t* v) : type_(v ? Type::Wide : Type::Object) {
        if (v)
            value_.sw = v;
        else
            value_.object = nullptr;
    }
    NSFormatArg(const std::u16string& v) : type_(Type::UTF16) { value_.s16 = v.c_str(); }
    // Objects print their description with %@; nil prints "(null)".
    NSFormatArg(std::nullptr_t) : type_(Type::Object) { value_.object = nullptr; }
    template <class T, std::enable_if_t<std::is_base_of_v<NSObject, T>, int> = 0>
    NSFormatArg(const std::shared_ptr<T>& v) : type_(Type::Object) {
        value_.object = v.get();
    }
    template <class T, std::enable_if_t<std::is_base_of_v<NSObject, T>, int> = 0>
    NSFormatArg(const T* v) : type_(Type::Object) {
        value_.object = v;
    }
    // Any other pointer, for %p.
    NSFormatArg(const void* v) : type_(Type::Pointer) { value_.pointer = v; }

    Type type() const { return type_; }
    long long signedValue() const { return value_.i; }
    unsigned long long unsignedValue() const { return value_.u; }
    double doubleValue() const { return value_.d; }
    const NSObject* object() const { return type_ == Type::Object ? value_.object : nullptr; }
    std::string_view text() const { return text_; }
    const char16_t* utf16() const { return value_.s16; }
    const wchar_t* wide() const { return value_.sw; }
    const void* pointer() const { return value_.pointer; }

private:
    Type type_ = Type::None;
    union {
        long long i;
        unsigned long long u;
        double d;
        const NSObject* object;
        const char16_t* s16;
        const wchar_t* sw;
        const void* pointer;
    } value_{};
    std::string_view text_;
};

// Formats with the printf grammar plus %@ (an object's description). The
// arguments are taken in order, or by position with "%2$@". Returns UTF-8 text.
std::string NSFormatText(std::string_view format, const NSFormatArg* args, std::size_t count);
