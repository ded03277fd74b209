/*
 * Parses predicate format text into a tree of comparison and compound predicates, and supplies the
 * constant true and false predicates. Control descends by binding strength: parseOr calls
 * parseAnd, then parseNot, then parseComparison, which reads an expression, an operator, its
 * options and another expression. The parser's methods share one read position, pos_, and one
 * argument counter, next_, so the order of calls decides what is consumed. Errors leave through
 * fail, which raises, so callers get a complete tree or an exception.
 */
#include "Foundation/NSPredicate.h"

#include <charconv>
#include <vector>

#include "Foundation/NSComparisonPredicate.h"
#include "Foundation/NSCompoundPredicate.h"
#include "Foundation/NSException.h"
#include "Foundation/NSNumber.h"
#include "Foundation/NSString.h"

namespace {

using PredicateRef = std::shared_ptr<NSPredicate>;
using ExpressionRef = std::shared_ptr<NSExpression>;
using Op = NSPredicateOperatorType;

// Letters here are ASCII and do not depend on the locale, so a byte of a multibyte character ends
// a word.
bool isWordStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool isWordChar(char c) { return isWordStart(c) || (c >= '0' && c <= '9'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only the first argument is folded to upper case, so the keyword must already be upper case: "Or"
// matches "OR", but nothing containing a letter matches a keyword written as "or".
bool equalsIgnoringCase(std::string_view word, std::string_view keyword) {
    if (word.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        char c = word[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (c != keyword[i]) return false;
    }
    return true;
}

// Words that cannot name a key (upper case, as they are matched): the
// grammar's own, and the collection modifiers it does not take, so that
// "ANY x == 1" fails on the word it does not know.
constexpr std::string_view kReservedWords[] = {
    "AND",
    "OR",
    "NOT",
    "IN",
    "BEGINSWITH",
    "CONTAINS",
    "ENDSWITH",
    "LIKE",
    "MATCHES",
    "TRUE",
    "FALSE",
    "YES",
    "NO",
    "NIL",
    "NULL",
    "SELF",
    "ANY",
    "ALL",
    "SOME",
    "NONE",
    "TRUEPREDICATE",
    "FALSEPREDICATE",
};

struct WordOperator {
    std::string_view word;
    Op type;
};
// These are compared with whole words, so order does not matter as it does for the symbols:
// "INSIDE" is never taken for "IN".
constexpr WordOperator kWordOperators[] = {
    {"IN", Op::NSInPredicateOperatorType},
    {"BEGINSWITH", Op::NSBeginsWithPredicateOperatorType},
    {"CONTAINS", Op::NSContainsPredicateOperatorType},
    {"ENDSWITH", Op::NSEndsWithPredicateOperatorType},
    {"LIKE", Op::NSLikePredicateOperatorType},
    {"MATCHES", Op::NSMatchesPredicateOperatorType},
};

// Longer symbols first, so that "<=" is not read as "<".
struct SymbolOperator {
    std::string_view symbol;
    Op type;
};
// A new symbol has to stand ahead of its own prefixes. If "=" came before "=>", the ">" would be
// left over and fail as the start of the right-hand expression.
constexpr SymbolOperator kSymbolOperators[] = {
    {"==", Op::NSEqualToPredicateOperatorType},
    {"=<", Op::NSLessThanOrEqualToPredicateOperatorType},
    {"=>", Op::NSGreaterThanOrEqualToPredicateOperatorType},
    {"=", Op::NSEqualToPredicateOperatorType},
    {"!=", Op::NSNotEqualToPredicateOperatorType},
    {"<>", Op::NSNotEqualToPredicateOperatorType},
    {"<=", Op::NSLessThanOrEqualToPredicateOperatorType},
    {">=", Op::NSGreaterThanOrEqualToPredicateOperatorType},
    {"<", Op::NSLessThanPredicateOperatorType},
    {">", Op::NSGreaterThanPredicateOperatorType},
};

// Function words as they are matched, and the functions they name.
struct Function {
    std::string_view word;
    const char* name;
};
// These words are absent from kReservedWords on purpose of use: parseExpression can then still
// accept "count" as a key when no parenthesis follows.
constexpr Function kFunctions[] = {
    {"MIN", "min:"}, {"MAX", "max:"}, {"SUM", "sum:"}, {"AVERAGE", "average:"}, {"COUNT", "count:"},
};

// A recursive-descent parser that reads the format once, left to right, and
// takes the arguments in order as their specifiers come.
class Parser {
public:
    // The parser keeps a view of the format and a pointer to the arguments, so both must outlive
    // it.
    Parser(std::string_view format, const NSFormatArg* args, std::size_t count)
        : format_(format), args_(args), count_(count) {}

    PredicateRef parse() {
        PredicateRef predicate = parseOr();
        skipSpace();
        // parseOr stops at the first thing it cannot continue with, so leftover text has to be
        // caught here. For "a == 1 b" it reports "b"; at most 12 characters are quoted.
        if (pos_ < format_.size()) fail("unexpected \"" + std::string(format_.substr(pos_, 12)) + "\"");
        return predicate;
    }

private:
    // Never returns, which is why callers can end on it without a return value. The reported
    // offset is wherever pos_ stands, so the moment a method advances pos_ affects the message.
    [[noreturn]] void fail(const std::string& what) const {
        NSException::raise(NSInvalidArgumentException, "Unable to parse the format string \"" + std::string(format_) +
                                                           "\" (" + what + " at offset " + std::to_string(pos_) + ")");
    }

    void skipSpace() {
        while (pos_ < format_.size() &&
               (format_[pos_] == ' ' || format_[pos_] == '\t' || format_[pos_] == '\n' || format_[pos_] == '\r'))
            ++pos_;
    }

    bool acceptSymbol(std::string_view symbol) {
        skipSpace();
        // This is a plain prefix test with no look at what follows, so callers must try longer
        // symbols first. White space stays skipped even when the symbol is refused.
        if (format_.substr(pos_, symbol.size()) != symbol) return false;
        pos_ += symbol.size();
        return true;
    }

    // The word at the current position (after white space), without taking it.
    std::string_view peekWord() {
        skipSpace();
        std::size_t end = pos_;
        // The result is empty at the end of the text or before a digit or symbol, and an empty
        // word matches no keyword.
        if (end < format_.size() && isWordStart(format_[end]))
            while (end < format_.size() && isWordChar(format_[end])) ++end;
        return format_.substr(pos_, end - pos_);
    }

    bool acceptKeyword(std::string_view keyword) {
        std::string_view word = peekWord();
        // The whole word has to match, so a key such as "order" is not split into "OR" and a
        // remainder.
        if (!equalsIgnoringCase(word, keyword)) return false;
        pos_ += word.size();
        return true;
    }

    // Each operand is a whole AND chain, so "a == 1 OR b == 2 AND c == 3" groups the last two
    // comparisons first. A chain of ORs becomes one flat compound, and a single operand is
    // returned unwrapped.
    PredicateRef parseOr() {
        std::vector<PredicateRef> operands{parseAnd()};
        while (acceptSymbol("||") || acceptKeyword("OR")) operands.push_back(parseAnd());
        if (operands.size() == 1) return operands[0];
        return NSCompoundPredicate::orPredicateWithSubpredicates(std::move(operands));
    }

    PredicateRef parseAnd() {
        std::vector<PredicateRef> operands{parseNot()};
        while (acceptSymbol("&&") || acceptKeyword("AND")) operands.push_back(parseNot());
        if (operands.size() == 1) return operands[0];
        return NSCompoundPredicate::andPredicateWithSubpredicates(std::move(operands));
    }

    PredicateRef parseNot() {
        skipSpace();
        // An "!=" here is an operator without a left side, not a negation, so it is left to fail
        // as an expression.
        const bool bang = format_.substr(pos_, 1) == "!" && format_.substr(pos_, 2) != "!=";
        if (bang) ++pos_;
        // The recursion accepts repeated negation and binds tighter than AND: "NOT a == 1 AND b ==
        // 2" negates just the first comparison.
        if (bang || acceptKeyword("NOT")) return NSCompoundPredicate::notPredicateWithSubpredicate(parseNot());
        // Parentheses group predicates, not values, so "(a) == 1" fails at the ")" where an
        // operator is expected.
        if (acceptSymbol("(")) {
            PredicateRef inner = parseOr();
            if (!acceptSymbol(")")) fail("expected \")\"");
            return inner;
        }
        if (acceptKeyword("TRUEPREDICATE")) return NSPredicate::predicateWithValue(true);
        if (acceptKeyword("FALSEPREDICATE")) return NSPredicate::predicateWithValue(false);
        return parseComparison();
    }

    PredicateRef parseComparison() {
        // The two sides are parsed in separate statements because they consume arguments in order.
        // With "%K == %@" the key must be taken first, and evaluation order inside a single call
        // would not guarantee that.
        ExpressionRef left = parseExpression();
        const Op type = parseOperator();
        const NSComparisonPredicateOptions options = parseOptions();
        ExpressionRef right = parseExpression();
        return NSComparisonPredicate::predicateWithLeftExpression(std::move(left), std::move(right), type, options);
    }

    Op parseOperator() {
        for (const auto& op : kSymbolOperators)
            if (acceptSymbol(op.symbol)) return op.type;
        for (const auto& op : kWordOperators)
            if (acceptKeyword(op.word)) return op.type;
        fail("expected an operator");
    }

    // "[c]", "[d]", "[cd]" right after the operator.
    NSComparisonPredicateOptions parseOptions() {
        // No white space is skipped, so the bracket must touch the operator: "==[c]" has an
        // option, while "== [c]" goes on to fail as an expression.
        if (pos_ >= format_.size() || format_[pos_] != '[') return 0;
        const std::size_t close = format_.find(']', pos_);
        if (close == std::string_view::npos) fail("expected \"]\"");
        NSComparisonPredicateOptions options = 0;
        // pos_ stays on the opening bracket during the loop, so an unknown option is reported at
        // that offset. The flags are combined, so "[cd]" and "[dc]" mean the same.
        for (std::size_t i = pos_ + 1; i < close; ++i) {
            if (format_[i] == 'c')
                options |= NSCaseInsensitivePredicateOption;
            else if (format_[i] == 'd')
                options |= NSDiacriticInsensitivePredicateOption;
            else
                fail("unknown option \"" + std::string(1, format_[i]) + "\"");
        }
        if (!options) fail("empty options");
        pos_ = close + 1;
        return options;
    }

    ExpressionRef parseExpression() {
        skipSpace();
        if (pos_ >= format_.size()) fail("expected an expression");
        const char c = format_[pos_];
        if (c == '%') return parseArgument();
        if (c == '"' || c == '\'') return NSExpression::expressionForConstantValue(parseString(c));
        // A sign belongs to a number only if a digit or point follows directly. "-5" is a
        // constant, while "- 5" and "-x" are refused, as there is no arithmetic here.
        const bool sign = (c == '-' || c == '+') && pos_ + 1 < format_.size();
        if (isDigit(c) || (sign && (isDigit(format_[pos_ + 1]) || format_[pos_ + 1] == '.')) ||
            (c == '.' && pos_ + 1 < format_.size() && isDigit(format_[pos_ + 1])))
            return NSExpression::expressionForConstantValue(parseNumber());
        if (!isWordStart(c)) fail("expected an expression");

        // The word is a view into the format, so it stays valid for messages after pos_ moves on.
        // Constant words are tested before functions and keys, so "yes" cannot be written as a
        // plain key.
        const std::string_view word = peekWord();
        if (equalsIgnoringCase(word, "YES") || equalsIgnoringCase(word, "TRUE"))
            return take(word, NSExpression::expressionForConstantValue(NSNumber::numberWithBool(true)));
        if (equalsIgnoringCase(word, "NO") || equalsIgnoringCase(word, "FALSE"))
            return take(word, NSExpression::expressionForConstantValue(NSNumber::numberWithBool(false)));
        if (equalsIgnoringCase(word, "NIL") || equalsIgnoringCase(word, "NULL"))
            return take(word, NSExpression::expressionForConstantValue(nullptr));
        if (equalsIgnoringCase(word, "SELF")) {
            pos_ += word.size();
            // "SELF.name" is the key path "name" of the evaluated object.
            if (pos_ < format_.size() && format_[pos_] == '.') {
                ++pos_;
                return NSExpression::expressionForKeyPath(parseKeyPath());
            }
            return NSExpression::expressionForEvaluatedObject();
        }
        for (const Function& function : kFunctions) {
            if (!equalsIgnoringCase(word, function.word)) continue;
            // Testing for the parenthesis moves pos_ past the word and any spaces. For "count ==
            // 3" it must go back, or parseKeyPath would start at the operator.
            const std::size_t start = pos_;
            pos_ += word.size();
            if (!acceptSymbol("(")) {
                pos_ = start;  // a key that happens to share the function's name
                break;
            }
            // The argument is a full expression, so function calls may nest.
            ExpressionRef argument = parseExpression();
            if (!acceptSymbol(")")) fail("expected \")\" after the argument of " + std::string(word));
            return NSExpression::expressionForFunction(function.name, {std::move(argument)});
        }
        // Only the first word of a path is checked, so "item.any" passes while "any.item" fails. A
        // reserved name can still be supplied as a key through %K, which does not come this way.
        for (std::string_view reserved : kReservedWords)
            if (equalsIgnoringCase(word, reserved)) fail("expected an expression, found \"" + std::string(word) + "\"");
        return NSExpression::expressionForKeyPath(parseKeyPath());
    }

    ExpressionRef take(std::string_view word, ExpressionRef expression) {
        pos_ += word.size();
        return expression;
    }

    // Words joined by dots; the position is at the first word.
    std::string parseKeyPath() {
        const std::size_t start = pos_;
        // Each pass needs a key, so "a.", "a..b" and "a.1" all fail. Spaces are not skipped around
        // the dots, which means that "a .b" ends after "a".
        for (;;) {
            if (pos_ >= format_.size() || !isWordStart(format_[pos_])) fail("expected a key");
            while (pos_ < format_.size() && isWordChar(format_[pos_])) ++pos_;
            if (pos_ >= format_.size() || format_[pos_] != '.') break;
            ++pos_;
        }
        return std::string(format_.substr(start, pos_ - start));
    }

    // Starts on the opening quote and finishes just past the closing one. The other kind of quote
    // may appear inside without a backslash.
    std::shared_ptr<NSString> parseString(char quote) {
        std::string text;
        ++pos_;
        while (pos_ < format_.size() && format_[pos_] != quote) {
            char c = format_[pos_++];
            if (c == '\\') {
                // Leaves the while loop with pos_ at the end, so a trailing backslash is reported
                // as an unterminated string.
                if (pos_ >= format_.size()) break;
                switch (const char escaped = format_[pos_++]) {
                    case 'n':
                        c = '\n';
                        break;
                    case 't':
                        c = '\t';
                        break;
                    case 'r':
                        c = '\r';
                        break;
                    case '\\':
                    case '"':
                    case '\'':
                        c = escaped;
                        break;
                    default:
                        // Steps back so that the reported offset is that of the unknown escape
                        // character itself.
                        --pos_;
                        fail("unknown escape \"\\" + std::string(1, escaped) + "\"");
                }
            }
            text += c;
        }
        if (pos_ >= format_.size()) fail("unterminated string");
        ++pos_;
        return NSString::stringWithText(std::move(text));
    }

    std::shared_ptr<NSNumber> parseNumber() {
        const std::size_t start = pos_;
        if (format_[pos_] == '-' || format_[pos_] == '+') ++pos_;
        // A point or an exponent makes the value a double: "12" stays an integer, but "12.0" and
        // "2e3" do not.
        bool integral = true;
        while (pos_ < format_.size() && isDigit(format_[pos_])) ++pos_;
        if (pos_ < format_.size() && format_[pos_] == '.') {
            integral = false;
            ++pos_;
            while (pos_ < format_.size() && isDigit(format_[pos_])) ++pos_;
        }
        if (pos_ < format_.size() && (format_[pos_] == 'e' || format_[pos_] == 'E')) {
            integral = false;
            ++pos_;
            if (pos_ < format_.size() && (format_[pos_] == '-' || format_[pos_] == '+')) ++pos_;
            if (pos_ >= format_.size() || !isDigit(format_[pos_])) fail("malformed number");
            while (pos_ < format_.size() && isDigit(format_[pos_])) ++pos_;
        }
        // Rejects "12abc" as a whole rather than reading 12 and leaving a word behind.
        if (pos_ < format_.size() && isWordChar(format_[pos_])) fail("malformed number");
        // from_chars takes no leading "+".
        const char* first = format_.data() + start + (format_[start] == '+' ? 1 : 0);
        const char* last = format_.data() + pos_;
        // An integer too large for long long is not an error. For "9223372036854775808", one above
        // the maximum, the conversion reports out of range and the digits are read again as a
        // double.
        if (integral) {
            long long value = 0;
            if (std::from_chars(first, last, value).ec == std::errc()) return NSNumber::numberWithLongLong(value);
        }
        double value = 0;
        if (std::from_chars(first, last, value).ec != std::errc()) fail("malformed number");
        return NSNumber::numberWithDouble(value);
    }

    const NSFormatArg& nextArgument(std::string_view specifier) {
        if (next_ >= count_)
            fail("no argument for " + std::string(specifier) + ": " + std::to_string(count_) + " given");
        return args_[next_++];
    }

    ExpressionRef parseArgument() {
        const std::string_view specifier = format_.substr(pos_, 2);
        // A lone "%" at the end of the format yields a one-character view, and the null character
        // then fails the check below.
        const char conversion = specifier.size() == 2 ? specifier[1] : '\0';
        if (conversion != '@' && conversion != 'K' && conversion != 'd' && conversion != 'i')
            fail("unsupported format specifier \"" + std::string(specifier) + "\"");
        const NSFormatArg& arg = nextArgument(specifier);
        // The position moves after the argument is fetched, so a missing argument is reported at
        // its "%".
        pos_ += 2;
        using Type = NSFormatArg::Type;
        switch (conversion) {
            case 'K':
                // An empty key is refused by both tests and reaches the fail below. The text
                // becomes the key path as given, without the word checks that parseKeyPath makes.
                if (arg.type() == Type::Text && !arg.text().empty())
                    return NSExpression::expressionForKeyPath(std::string(arg.text()));
                if (auto* key = dynamic_cast<const NSString*>(arg.object()); key && !key->text().empty())
                    return NSExpression::expressionForKeyPath(key->text());
                // Because fail never returns, this case does not run on into the integer ones.
                fail("%K takes a key path (text or an NSString)");
            case 'd':
            case 'i':
                if (arg.type() == Type::Signed)
                    return NSExpression::expressionForConstantValue(NSNumber::numberWithLongLong(arg.signedValue()));
                // Unsigned values are boxed separately, so one above the signed maximum, such as
                // 18446744073709551615, does not turn negative. A floating argument is refused
                // rather than truncated.
                if (arg.type() == Type::Unsigned)
                    return NSExpression::expressionForConstantValue(
                        NSNumber::numberWithUnsignedLongLong(arg.unsignedValue()));
                fail(std::string(specifier) + " takes an integer");
            default:
                return NSExpression::expressionForConstantValue(objectArgument(arg));
        }
    }

    // The value of a %@ argument.
    id objectArgument(const NSFormatArg& arg) {
        switch (arg.type()) {
            case NSFormatArg::Type::Object: {
                // A null object is a valid argument and becomes the same nil constant as the word
                // NIL.
                if (!arg.object()) return nullptr;
                // The argument is a bare pointer, but the predicate outlives this call and needs
                // shared ownership. Locking the weak reference provides it, and gives null for an
                // object no shared pointer owns, such as one on the stack.
                auto object = arg.object()->weak_from_this().lock();
                if (!object) fail("%@ takes an object owned by a shared pointer");
                return std::const_pointer_cast<NSObject>(object);
            }
            case NSFormatArg::Type::Text:
                return NSString::stringWithText(std::string(arg.text()));
            case NSFormatArg::Type::Signed:
                return NSNumber::numberWithLongLong(arg.signedValue());
            case NSFormatArg::Type::Unsigned:
                return NSNumber::numberWithUnsignedLongLong(arg.unsignedValue());
            case NSFormatArg::Type::Floating:
                return NSNumber::numberWithDouble(arg.doubleValue());
            case NSFormatArg::Type::None:
            case NSFormatArg::Type::UTF16:
            case NSFormatArg::Type::Wide:
            case NSFormatArg::Type::Pointer:
                break;
        }
        fail("%@ takes an object, text or a number");
    }

    std::string_view format_;
    const NSFormatArg* args_;
    std::size_t count_;
    // Index of the next unused argument. It never goes back, so resetting pos_ is correct only
    // where no specifier has been read since, as in the function-name case.
    std::size_t next_ = 0;
    // Never exceeds the format's length. The substr calls rely on this, since a start beyond the
    // end would throw std::out_of_range.
    std::size_t pos_ = 0;
};

}  // namespace

std::shared_ptr<NSPredicate> NSPredicate::predicateWithFormatArguments(std::string_view format, const NSFormatArg* args,
                                                                       std::size_t count) {
    // Keys and string constants are copied into the tree and object arguments are shared, so the
    // format and the argument array need to last only for this call.
    return Parser(format, args, count).parse();
}

std::shared_ptr<NSPredicate> NSPredicate::predicateWithValue(bool value) {
    // An AND over no operands holds and an OR over none does not, so empty compounds serve as the
    // constants. Both are built once, on first use, and later calls share the same two objects.
    static const auto truePredicate = NSCompoundPredicate::andPredicateWithSubpredicates({});
    static const auto falsePredicate = NSCompoundPredicate::orPredicateWithSubpredicates({});
    return value ? truePredicate : falsePredicate;
}

std::shared_ptr<NSString> NSPredicate::predicateFormat() const {
    std::string out;
    appendFormat(out);
    return NSString::stringWithText(std::move(out));
}
