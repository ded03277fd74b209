// AND or OR of any number of subpredicates, or NOT of one. Evaluation stops
// at the first subpredicate that decides: the empty AND is true, the empty OR
// is false (they are predicateWithValue's TRUEPREDICATE and FALSEPREDICATE).
#pragma once

#include <memory>
#include <vector>

#include "Foundation/NSPredicate.h"

// The numbers are the platform's.
enum class NSCompoundPredicateType : unsigned long {
    NSNotPredicateType = 0,
    NSAndPredicateType = 1,
    NSOrPredicateType = 2,
};

class NSCompoundPredicate : public NSPredicate {
public:
    // A nil subpredicate, or a NOT without exactly one, raises NSInvalidArgumentException.
    static std::shared_ptr<NSCompoundPredicate> compoundPredicateWithType(
        NSCompoundPredicateType type, std::vector<std::shared_ptr<NSPredicate>> subpredicates);
    static std::shared_ptr<NSCompoundPredicate> andPredicateWithSubpredicates(
        std::vector<std::shared_ptr<NSPredicate>> subpredicates);
    static std::shared_ptr<NSCompoundPredicate> orPredicateWithSubpredicates(
        std::vector<std::shared_ptr<NSPredicate>> subpredicates);
    static std::shared_ptr<NSCompoundPredicate> notPredicateWithSubpredicate(std::shared_ptr<NSPredicate> predicate);

    NSCompoundPredicateType compoundPredicateType() const { return type_; }
    const std::vector<std::shared_ptr<NSPredicate>>& subpredicates() const { return subpredicates_; }

    bool evaluateWithObject(const id& object) const override;
    // "a AND b", "a OR b", "NOT a"; a compound operand in parentheses; the
    // empty AND and OR as TRUEPREDICATE and FALSEPREDICATE.
    void appendFormat(std::string& out) const override;
    std::string className() const override { return "NSCompoundPredicate"; }

private:
    struct Key {
        explicit Key() = default;
    };

public:
    NSCompoundPredicate(Key, NSCompoundPredicateType type, std::vector<std::shared_ptr<NSPredicate>> subpredicates);

private:
    NSCompoundPredicateType type_;
    std::vector<std::shared_ptr<NSPredicate>> subpredicates_;
};
