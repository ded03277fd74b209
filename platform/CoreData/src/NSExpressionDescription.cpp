/*
 * Sets the expression and the result type of an expression description, each after a call to
 * checkEditable.
 */
#include "CoreData/NSExpressionDescription.h"

#include "Foundation/NSExpression.h"

void NSExpressionDescription::setExpression(std::shared_ptr<NSExpression> expression) {
    checkEditable("setExpression:");
    expression_ = std::move(expression);
}

void NSExpressionDescription::setExpressionResultType(NSAttributeType type) {
    checkEditable("setExpressionResultType:");
    resultType_ = type;
}
