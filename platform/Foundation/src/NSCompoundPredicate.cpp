/*
 * Combines predicates with AND, OR or NOT. The three named factories go through
 * compoundPredicateWithType, which refuses null and a NOT without exactly one operand; evaluation
 * and printing lean on those checks and dereference the operands without testing them.
 * evaluateWithObject and appendFormat both call down into the subpredicates, so compounds can
 * nest.
 */
#include "Foundation/NSCompoundPredicate.h"

#include "Foundation/NSException.h"

NSCompoundPredicate::NSCompoundPredicate(Key, NSCompoundPredicateType type,
                                         std::vector<std::shared_ptr<NSPredicate>> subpredicates)
    : type_(type), subpredicates_(std::move(subpredicates)) {}

std::shared_ptr<NSCompoundPredicate> NSCompoundPredicate::compoundPredicateWithType(
    NSCompoundPredicateType type, std::vector<std::shared_ptr<NSPredicate>> subpredicates) {
    for (const auto& predicate : subpredicates) {
        if (!predicate)
            NSException::raise(NSInvalidArgumentException,
                               "-[NSCompoundPredicate initWithType:subpredicates:]: nil subpredicate");
    }
    // NOT reads subpredicates_[0] and nothing else, so an empty list would be read out of range
    // and a second operand ignored.
    if (type == NSCompoundPredicateType::NSNotPredicateType && subpredicates.size() != 1)
        NSException::raise(NSInvalidArgumentException,
                           "-[NSCompoundPredicate initWithType:subpredicates:]: NOT takes exactly one subpredicate");
    return std::make_shared<NSCompoundPredicate>(Key(), type, std::move(subpredicates));
}

std::shared_ptr<NSCompoundPredicate> NSCompoundPredicate::andPredicateWithSubpredicates(
    std::vector<std::shared_ptr<NSPredicate>> subpredicates) {
    return compoundPredicateWithType(NSCompoundPredicateType::NSAndPredicateType, std::move(subpredicates));
}

std::shared_ptr<NSCompoundPredicate> NSCompoundPredicate::orPredicateWithSubpredicates(
    std::vector<std::shared_ptr<NSPredicate>> subpredicates) {
    return compoundPredicateWithType(NSCompoundPredicateType::NSOrPredicateType, std::move(subpredicates));
}

std::shared_ptr<NSCompoundPredicate> NSCompoundPredicate::notPredicateWithSubpredicate(
    std::shared_ptr<NSPredicate> predicate) {
    // The braces make a vector of one, so the count check holds; a null predicate is still caught
    // by the loop.
    return compoundPredicateWithType(NSCompoundPredicateType::NSNotPredicateType, {std::move(predicate)});
}

bool NSCompoundPredicate::evaluateWithObject(const id& object) const {
    switch (type_) {
        case NSCompoundPredicateType::NSNotPredicateType:
            return !subpredicates_[0]->evaluateWithObject(object);
        case NSCompoundPredicateType::NSAndPredicateType:
            // Stops at the first false, so later operands may not be evaluated; with no operands
            // the result is true.
            for (const auto& predicate : subpredicates_)
                if (!predicate->evaluateWithObject(object)) return false;
            return true;
        case NSCompoundPredicateType::NSOrPredicateType:
            // Stops at the first true; with no operands the result is false.
            for (const auto& predicate : subpredicates_)
                if (predicate->evaluateWithObject(object)) return true;
            return false;
    }
    return false;
}

namespace {

// An AND or OR operand goes in parentheses (NOT binds tighter than both, and
// TRUEPREDICATE and FALSEPREDICATE are single words).
void appendOperand(std::string& out, const NSPredicate& predicate) {
    // Null for a predicate that is not a compound, which is then written bare. NOT over an OR of a
    // and b gives NOT (a OR b), while an AND inside an AND also gets its parentheses: (a AND b)
    // AND c.
    auto* compound = dynamic_cast<const NSCompoundPredicate*>(&predicate);
    const bool parenthesize = compound &&
                              compound->compoundPredicateType() != NSCompoundPredicateType::NSNotPredicateType &&
                              !compound->subpredicates().empty();
    if (parenthesize) out += '(';
    predicate.appendFormat(out);
    if (parenthesize) out += ')';
}

}  // namespace

void NSCompoundPredicate::appendFormat(std::string& out) const {
    if (type_ == NSCompoundPredicateType::NSNotPredicateType) {
        out += "NOT ";
        appendOperand(out, *subpredicates_[0]);
        return;
    }
    const bool isAnd = type_ == NSCompoundPredicateType::NSAndPredicateType;
    // These words carry the value evaluateWithObject gives for an empty list: true for AND, false
    // for OR.
    if (subpredicates_.empty()) {
        out += isAnd ? "TRUEPREDICATE" : "FALSEPREDICATE";
        return;
    }
    for (std::size_t i = 0; i < subpredicates_.size(); ++i) {
        if (i) out += isAnd ? " AND " : " OR ";
        appendOperand(out, *subpredicates_[i]);
    }
}
