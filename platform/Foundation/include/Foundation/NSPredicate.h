// Logical conditions on objects, parsed from a format string and evaluated in
// memory (filteredArrayUsingPredicate in Foundation/NSArray+Predicate.h) or
// translated by an object store into its own queries.
//
// A predicate is a tree of two concrete classes, immutable once built and safe
// to evaluate from several threads at once:
// - NSComparisonPredicate (Foundation/NSComparisonPredicate.h): two
//   NSExpression sides (Foundation/NSExpression.h), an operator and options;
// - NSCompoundPredicate (Foundation/NSCompoundPredicate.h): AND or OR of any
//   number of subpredicates, or NOT of one. predicateWithValue and the
//   TRUEPREDICATE / FALSEPREDICATE keywords give the empty AND (always true)
//   and the empty OR (always false), so a walker meets no third class.
//
// The format grammar (keywords in any case):
//   predicate  := or
//   or         := and (("OR" | "||") and)*
//   and        := not (("AND" | "&&") not)*
//   not        := ("NOT" | "!") not | "(" predicate ")" | "TRUEPREDICATE" | "FALSEPREDICATE" | comparison
//   comparison := expression operator options? expression
//   operator   := "==" | "=" | "!=" | "<>" | "<" | "<=" | "=<" | ">" | ">=" | "=>"
//               | "IN" | "BEGINSWITH" | "CONTAINS" | "ENDSWITH" | "LIKE" | "MATCHES"
//   options    := "[c]" | "[d]" | "[cd]" (case, diacritic insensitive)
//   expression := "%@" (an object argument; nil gives the nil constant)
//               | "%K" (a key-path argument) | "%d" | "%i" (an integer argument)
//               | "SELF" | key path ("route.booking.reference"; "SELF.a.b" is the path "a.b")
//               | "YES" | "NO" | "TRUE" | "FALSE" | "nil" | "NULL"
//               | number ("12", "-1.5e3") | string ("text" or 'text', with \-escapes)
//               | ("min" | "max" | "sum" | "average" | "count") "(" expression ")"
// A chain of ANDs (or ORs) at one level becomes one compound with every
// operand; parentheses keep their own compound. Arguments are taken by type as
// NSString::stringWithFormat takes them: for %@ an object, text (which becomes
// an NSString) or a number (an NSNumber); for %K text or an NSString; for %d
// and %i an integer. A format that does not parse, or an argument that is
// missing or of the wrong type, raises NSInvalidArgumentException with the
// reason "Unable to parse the format string \"<format>\"" and what went wrong.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "Foundation/NSFormatArg.h"
#include "Foundation/NSObject.h"

class NSString;

class NSPredicate : public NSObject {
public:
    template <class... Args>
    static std::shared_ptr<NSPredicate> predicateWithFormat(std::string_view format, const Args&... args) {
        const NSFormatArg list[] = {NSFormatArg(args)..., NSFormatArg()};
        return predicateWithFormatArguments(format, list, sizeof...(Args));
    }
    // The same with the arguments already captured; arguments past the last
    // one the format uses are ignored.
    static std::shared_ptr<NSPredicate> predicateWithFormatArguments(std::string_view format, const NSFormatArg* args,
                                                                     std::size_t count);
    // A predicate that is always true (the empty AND) or always false (the empty OR).
    static std::shared_ptr<NSPredicate> predicateWithValue(bool value);

    // Whether object (which may be nil) satisfies the predicate. An operand of
    // the wrong kind (an ordering of a string against a number, a substring
    // test of a number) raises NSInvalidArgumentException, as does an unknown
    // key (NSUndefinedKeyException, from valueForKey).
    virtual bool evaluateWithObject(const id& object) const = 0;

    // The predicate as a format: one space around operators, constants as
    // literals, "==" for "=", nested compounds in parentheses, e.g.
    // `(a == 1 OR b == nil) AND name CONTAINS[cd] "x"`.
    std::shared_ptr<NSString> predicateFormat() const;
    std::shared_ptr<NSString> description() const override { return predicateFormat(); }
    // Appends the format to out.
    virtual void appendFormat(std::string& out) const = 0;
};
