// The C locale, so that numbers are written and read alike under every process
// locale: a decimal point and no digit grouping, as the platform's number texts
// are (only the formatters and the locale-taking methods follow a locale).
#pragma once

#include <locale.h>

// Made once, never freed.
inline locale_t NSCLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// While it lives, the C library's formatting on the calling thread (snprintf's
// %f, %e, %g, %a and the "'" flag) follows the C locale.
class NSCLocaleScope {
public:
    NSCLocaleScope() : previous_(uselocale(NSCLocale())) {}
    ~NSCLocaleScope() { uselocale(previous_); }
    NSCLocaleScope(const NSCLocaleScope&) = delete;
    NSCLocaleScope& operator=(const NSCLocaleScope&) = delete;

private:
    locale_t previous_;
};
