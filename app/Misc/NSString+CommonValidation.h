// The app's one e-mail rule, a category on the string class: the whole text
// must match the address pattern (ICU syntax, case-sensitive). The pattern is
// compiled once, on first use, and shared by every call and thread.
//
// Upper-case letters are outside the pattern, so an address typed with a
// capital letter is refused: the screens show the failed mark and the user
// retypes it. What is accepted is sent as typed.
#pragma once

#include <memory>
#include <string_view>

class NSRegularExpression;
class NSString;

// The pattern, 430 characters.
std::string_view ORBEmailPattern();
// The compiled rule: the same object at every call.
std::shared_ptr<NSRegularExpression> ORBEmailExpression();

// Whether the expression matches the whole string, as a "SELF MATCHES" test
// does: anchored at the start, and reaching the end (write the pattern with
// \z at its end, since $ also accepts a final line break).
bool matchesWholeString(const NSRegularExpression& expression, const NSString& string);

// Whether the whole string is an address by the rule; the empty string is not.
bool isValidEmail(const NSString& string);
