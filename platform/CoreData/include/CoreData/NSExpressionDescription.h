// A computed column of a dictionary fetch (NSFetchRequest's propertiesToFetch
// with NSDictionaryResultType): its value appears under name() in each result
// dictionary. Two expressions are supported: the evaluated object (SELF),
// which gives the row's NSManagedObjectID (expressionResultType
// NSObjectIDAttributeType), and a key path of the entity, which gives that
// property's value. Another expression makes the fetch raise
// NSInvalidArgumentException.
#pragma once

#include "CoreData/NSAttributeDescription.h"

class NSExpression;

class NSExpressionDescription : public NSPropertyDescription {
public:
    NSExpressionDescription() = default;

    std::shared_ptr<NSExpression> expression() const { return expression_; }
    void setExpression(std::shared_ptr<NSExpression> expression);
    NSAttributeType expressionResultType() const { return resultType_; }
    void setExpressionResultType(NSAttributeType type);

    std::string className() const override { return "NSExpressionDescription"; }

private:
    std::shared_ptr<NSExpression> expression_;
    NSAttributeType resultType_ = NSUndefinedAttributeType;
};
