// Named string constants: exception names, error domains, user-info keys,
// notification names, run-loop modes, attribute keys. Declared as
//
//     inline constexpr NSStringConstant NSRangeException{"NSRangeException"};
//
// a constant is made by the compiler, so it costs nothing at start-up and can be
// used before main(). It reads like the text it names: it converts to
// std::string_view and std::string, compares with and appends to any text,
// and prints as its text.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

class NSStringConstant {
public:
    template <std::size_t N>
    consteval explicit NSStringConstant(const char (&text)[N]) : text_(text, N - 1) {}

    constexpr std::string_view view() const noexcept { return text_; }
    // NUL-terminated: a constant is always made from a literal.
    constexpr const char* c_str() const noexcept { return text_.data(); }

    constexpr operator std::string_view() const noexcept { return text_; }
    operator std::string() const { return std::string(text_); }

    friend constexpr bool operator==(NSStringConstant a, NSStringConstant b) noexcept { return a.text_ == b.text_; }
    friend constexpr bool operator==(NSStringConstant a, std::string_view b) noexcept { return a.text_ == b; }

    friend std::string operator+(NSStringConstant a, std::string_view b) { return std::string(a.text_).append(b); }
    friend std::string operator+(std::string_view a, NSStringConstant b) { return std::string(a).append(b.text_); }
    friend std::string operator+(NSStringConstant a, NSStringConstant b) { return a + b.text_; }

private:
    std::string_view text_;
};

std::ostream& operator<<(std::ostream& stream, NSStringConstant constant);
